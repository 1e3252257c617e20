#pragma once

#include <juce_core/juce_core.h>

/** True when no array or object in the text opens more than deepest levels down.

    The framework's JSON parser recurses once per level, so outside text must pass this
    before it is parsed. The text is read as that parser reads it: code points decoded the
    same way, strings in double or single quotes, a backslash taking the character after it
    and "\u" four more. Brackets after a syntax error that only the parser notices still
    count, so a doubtful text errs towards refusal. */
bool isJsonNestedAtMost (const juce::String& json, int deepest);

/*
 * Turns a text in a subset of TOML into a Table tree, or into one error with its line and column.
 * run first checks the encoding and sets end_ at the first fault; readStatements then goes through
 * the lines, where a header moves current_ to the table it names and a key-value line stores its
 * value below current_. The reading steps share the cursor pos_ and return false once fail has
 * recorded an error, which ends the statement loop. Afterwards run picks the earlier of fault and
 * error, or measures the finished tree before handing it out.
 */
#include "state/toml/TomlReader.h"

#include "state/toml/TomlUtf8.h"
#include "state/toml/TomlWriter.h"

#include <cstring>
#include <string>
#include <vector>

namespace toml
{

const char* parseErrorName (int code) noexcept
{
    // A name's index is its ParseError number, so the order here must follow the enum, and the
    // bound 31 below must follow the list's length of 32.
    static const char* const names[] = {
        "DocumentLimit", "CanonicalLimit", "Bom", "InvalidUtf8", "InvalidControl",
        "BareCarriageReturn", "ExpectedKey", "KeyLimit", "DepthLimit", "ExpectedEquals",
        "ExpectedValue", "UnsupportedValue", "UnterminatedString", "StringLimit", "InvalidEscape",
        "InvalidUnicodeEscape", "InvalidNumber", "IntegerRange", "DecimalScale", "DecimalRange",
        "ExpectedArraySeparator", "UnterminatedArray", "MixedArray", "ArrayLimit", "ExpectedHeaderEnd",
        "TrailingCharacters", "DuplicateKey", "RedefinedTable", "TableValueConflict", "EntryLimit",
        "UnterminatedInlineTable", "ExpectedInlineTableSeparator"
    };
    return code >= 0 && code <= 31 ? names[code] : "Unknown";
}

const char* parseErrorName (ParseError code) noexcept
{
    return parseErrorName (static_cast<int> (code));
}

namespace
{
bool isBlank (unsigned char c) noexcept { return c == ' ' || c == '\t'; }
bool isDigit (unsigned char c) noexcept { return c >= '0' && c <= '9'; }

bool isBareKeyByte (unsigned char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit (c) || c == '-' || c == '_';
}

int hexValue (unsigned char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Marks a byte that is no hex digit; 0 could not serve, being a digit's value.
    return -1;
}

int utf8Length (std::uint32_t cp) noexcept
{
    // Bytes the code point takes in UTF-8, so a size limit can be tested before appending: U+00E9
    // takes 2, U+1F600 takes 4.
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

/** Any byte that is not plain printable ASCII (controls, DEL, every byte from 0x80). */
bool hasSpecialByte8 (const unsigned char* p) noexcept
{
    std::uint64_t x;
    std::memcpy (&x, p, 8);
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    // Tests eight bytes at once. Subtracting 0x20 sets the high bit of a smaller byte: 0x0A wraps
    // to 0xEA, while 0x41 gives 0x21. A borrow can spill into the next byte, but it starts in a
    // byte that is itself a hit, so the yes-or-no answer stays right.
    const std::uint64_t below20 = (x - ones * 0x20) & ~x;
    const std::uint64_t y = x ^ (ones * 0x7F);
    // The XOR turned 0x7F into 0, and taking 1 from a zero byte sets its high bit. The final OR
    // with x adds the bytes from 0x80 up.
    const std::uint64_t is7F = (y - ones) & ~y;
    return ((below20 | is7F | x) & highs) != 0;
}

// One part of a dotted key. The offset places errors; the line and column go into the tree.
struct KeyPart
{
    std::string name;
    std::size_t offset = 0;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};
} // namespace

/** The working state of one parse. Every reading step returns false once an
    error is recorded; only the first error counts. */
class Parser
{
public:
    // Keeps a pointer to the text and no copy, so the text must stay in place until run returns.
    Parser (const char* text, std::size_t length, std::uint64_t documentLimit, std::uint64_t stringLimit)
        : text_ (reinterpret_cast<const unsigned char*> (text)),
          length_ (length),
          end_ (length),
          documentLimit_ (documentLimit),
          stringLimit_ (stringLimit)
    {
    }

    // Works once per Parser: the cursor and counters are not reset, and root_ is moved into the
    // result on success.
    ParseResult run()
    {
        ParseResult result;

        // Comes before the scan, so an oversized text is never parsed; the reported place is the
        // first byte beyond the limit.
        if (length_ > documentLimit_)
            return failure (ParseError::DocumentLimit, static_cast<std::size_t> (documentLimit_));

        scanEncoding();

        root_.state = Table::State::Defined;
        root_.line = 1;
        root_.column = 1;
        current_ = &root_;

        readStatements();

        // The earlier problem wins and a tie goes to the fault. A string cut off by a bad byte at
        // offset 40 records UnterminatedString at 40, yet the result is InvalidUtf8.
        if (faultSet_ && ! (errorSet_ && errorOffset_ < faultOffset_))
            return failure (faultCode_, faultOffset_);
        if (errorSet_)
            return failure (errorCode_, errorOffset_);

        // A tree that cannot be written back within the same limits is refused.
        Writer measuring (documentLimit_, stringLimit_);
        if (! measuring.measure (root_))
            return failure (ParseError::CanonicalLimit, length_);

        result.ok = true;
        result.root = std::move (root_);
        return result;
    }

private:
    //==========================================================================
    ParseResult failure (ParseError code, std::size_t offset)
    {
        ParseResult result;
        result.error = code;
        std::uint32_t line = 1, column = 1;
        position (offset, line, column);
        result.line = static_cast<int> (line);
        result.column = static_cast<int> (column);
        return result;
    }

    bool fail (ParseError code, std::size_t offset)
    {
        // Later failures must not replace the first one, whose offset marks the cause. The
        // constant false lets a reading step record and leave in one statement.
        if (! errorSet_)
        {
            errorSet_ = true;
            errorCode_ = code;
            errorOffset_ = offset;
        }
        return false;
    }

    /** Line and column of a byte offset, advancing from the last one converted. */
    void position (std::size_t offset, std::uint32_t& line, std::uint32_t& column)
    {
        // The cache helps only forward moves. An earlier offset is counted again from the top of
        // the text.
        if (offset < cacheOffset_)
        {
            cacheOffset_ = 0;
            cacheLine_ = 1;
            cacheColumn_ = 1;
        }

        std::size_t from = cacheOffset_;
        std::uint32_t l = cacheLine_;
        std::uint32_t c = cacheColumn_;
        for (;;)
        {
            const void* lf = from < offset ? std::memchr (text_ + from, '\n', offset - from) : nullptr;
            if (lf == nullptr)
                break;
            ++l;
            c = 1;
            from = static_cast<std::size_t> (static_cast<const unsigned char*> (lf) - text_) + 1;
        }
        // Columns count characters, not bytes: continuation bytes are passed over, so a two-byte é
        // moves the column by one.
        for (std::size_t i = from; i < offset; ++i)
            if (! utf8::isContinuation (text_[i]))
                ++c;

        cacheOffset_ = offset;
        cacheLine_ = line = l;
        cacheColumn_ = column = c;
    }

    void positionOf (std::size_t offset, std::uint32_t& line, std::uint32_t& column)
    {
        position (offset, line, column);
    }

    //==========================================================================
    /** Finds the first encoding fault; the parse then sees only the text before it. */
    void scanEncoding()
    {
        // Moving end_ hides the fault and everything after it, so the reading steps never meet a
        // byte that was not checked.
        const auto fault = [this] (ParseError code, std::size_t offset)
        {
            faultSet_ = true;
            faultCode_ = code;
            faultOffset_ = offset;
            end_ = offset;
        };

        if (length_ >= 3 && text_[0] == 0xEF && text_[1] == 0xBB && text_[2] == 0xBF)
            return fault (ParseError::Bom, 0);

        std::size_t i = 0;
        while (i < length_)
        {
            // Tabs and line feeds also stop this fast step although they are legal; the branches
            // below then handle one character and the loop tries eight bytes again.
            if (i + 8 <= length_ && ! hasSpecialByte8 (text_ + i))
            {
                i += 8;
                continue;
            }
            const unsigned char b = text_[i];
            if (b == '\r')
            {
                sawCarriageReturn_ = true;
                // A CR is accepted only with its LF, and both are passed together, so end_ never
                // falls between the two.
                if (i + 1 >= length_ || text_[i + 1] != '\n')
                    return fault (ParseError::BareCarriageReturn, i);
                i += 2;
            }
            else if (b == 0x7F || (b < 0x20 && b != '\t' && b != '\n'))
            {
                return fault (ParseError::InvalidControl, i);
            }
            else if (b >= 0x80)
            {
                const int n = utf8::sequenceLength (text_ + i, length_ - i);
                if (n == 0)
                    return fault (ParseError::InvalidUtf8, i);
                i += static_cast<std::size_t> (n);
            }
            else
            {
                ++i;
            }
        }
    }

    //==========================================================================
    bool atEnd() const noexcept { return pos_ >= end_; }
    // Has no bounds check: pos_ may equal end_, so callers test atEnd or compare with end_ first.
    unsigned char peek() const noexcept { return text_[pos_]; }

    bool atLineBreak() const noexcept
    {
        return ! atEnd() && (peek() == '\n' || peek() == '\r');
    }

    void skipBlanks()
    {
        while (! atEnd() && isBlank (peek()))
            ++pos_;
    }

    void skipComment()
    {
        if (atEnd() || peek() != '#')
            return;
        // Stops in front of the line break, which the caller still has to see as the end of the
        // line.
        while (! atEnd() && peek() != '\n' && peek() != '\r')
            ++pos_;
    }

    /** Passes one LF or CR LF; false when there is none. */
    bool skipLineBreak()
    {
        if (atEnd())
            return false;
        if (peek() == '\n')
        {
            ++pos_;
            return true;
        }
        if (peek() == '\r' && pos_ + 1 < end_ && text_[pos_ + 1] == '\n')
        {
            pos_ += 2;
            return true;
        }
        return false;
    }

    /** After a statement: blanks, an optional comment, then the end of the line. */
    bool expectLineEnd()
    {
        skipBlanks();
        skipComment();
        // The line break itself is left unread; readStatements takes it in its next round.
        if (atEnd() || peek() == '\n' || (peek() == '\r' && pos_ + 1 < end_ && text_[pos_ + 1] == '\n'))
            return true;
        return fail (ParseError::TrailingCharacters, pos_);
    }

    //==========================================================================
    void readStatements()
    {
        // Each round either advances pos_ or records an error, so the loop ends. The statement
        // readers return nothing, and their failures are seen here through errorSet_.
        while (! errorSet_)
        {
            skipBlanks();
            if (atEnd())
                return;

            const unsigned char c = peek();
            if (c == '#')
            {
                skipComment();
            }
            else if (c == '\n' || c == '\r')
            {
                if (! skipLineBreak())
                    fail (ParseError::BareCarriageReturn, pos_);
            }
            else if (c == '[')
            {
                readHeader();
            }
            else
            {
                readKeyValue();
            }
        }
    }

    void readHeader()
    {
        // Positions are taken in text order so the line cache only moves forward.
        std::uint32_t line = 0, column = 0;
        positionOf (pos_, line, column);
        // The two brackets must touch. `[ [a]]` is taken as a plain header, and readKey then fails
        // with ExpectedKey at the second bracket.
        const bool arrayHeader = pos_ + 1 < end_ && text_[pos_ + 1] == '[';
        pos_ += arrayHeader ? 2 : 1;

        // headerParts_ keeps its contents after the header is done, because readKeyValue adds its
        // length to the depth of the keys below it.
        if (! readKey (headerParts_, 0, false))
            return;

        if (arrayHeader)
        {
            if (pos_ + 1 >= end_ || text_[pos_] != ']' || text_[pos_ + 1] != ']')
            {
                fail (ParseError::ExpectedHeaderEnd, pos_);
                return;
            }
            pos_ += 2;
        }
        else
        {
            if (atEnd() || peek() != ']')
            {
                fail (ParseError::ExpectedHeaderEnd, pos_);
                return;
            }
            ++pos_;
        }

        if (! expectLineEnd())
            return;

        // The tree changes only after the line has been checked to its end, so a syntax error on
        // the line is reported ahead of a conflict with an earlier table.
        openHeaderTable (arrayHeader, line, column);
    }

    void readKeyValue()
    {
        // Depth counts from the root: under [a.b], the key c.d starts with 2 earlier parts, and an
        // inline table given as its value starts with 4.
        if (! readKey (keyParts_, static_cast<int> (headerParts_.size()), false))
            return;
        if (atEnd() || peek() != '=')
        {
            fail (ParseError::ExpectedEquals, pos_);
            return;
        }
        ++pos_;
        skipBlanks();

        Value value;
        if (! readValue (value, static_cast<int> (headerParts_.size() + keyParts_.size())))
            return;
        if (! expectLineEnd())
            return;

        // Stored after the whole line was read, so a malformed value under a repeated key is
        // reported for its own fault and not as DuplicateKey.
        assign (*current_, keyParts_, std::move (value));
    }

    //==========================================================================
    /** Reads a key of one or more dotted parts into `parts`. */
    bool readKey (std::vector<KeyPart>& parts, int earlierParts, bool insideInline)
    {
        parts.clear();
        for (;;)
        {
            skipBlanks();
            // This also bounds the recursion through readValue. Each nested inline table must read
            // at least one more key part before its value, and an array cannot directly hold an
            // array, so the nesting reaches this limit.
            if (earlierParts + static_cast<int> (parts.size()) >= kMaxKeyParts)
                return fail (ParseError::DepthLimit, pos_);
            // Inside braces, the end of the line or a comment here means that the closing brace is
            // absent, which is reported in place of ExpectedKey.
            if (insideInline && (atEnd() || peek() == '\n' || peek() == '\r' || peek() == '#'))
                return fail (ParseError::UnterminatedInlineTable, pos_);

            KeyPart part;
            part.offset = pos_;
            positionOf (pos_, part.line, part.column);

            if (! atEnd() && peek() == '"')
            {
                if (! readBasicString (part.name, false, kMaxKeyBytes, ParseError::KeyLimit))
                    return false;
            }
            else
            {
                const std::size_t start = pos_;
                while (! atEnd() && isBareKeyByte (peek()))
                {
                    // Reached only while another key byte is waiting, so a key of exactly
                    // kMaxKeyBytes passes and the error points at the first byte too many.
                    if (pos_ - start == kMaxKeyBytes)
                        return fail (ParseError::KeyLimit, pos_);
                    ++pos_;
                }
                if (pos_ == start)
                    return fail (ParseError::ExpectedKey, pos_);
                part.name.assign (reinterpret_cast<const char*> (text_ + start), pos_ - start);
            }
            parts.push_back (std::move (part));

            skipBlanks();
            if (atEnd() || peek() != '.')
                return true;
            ++pos_;
        }
    }

    //==========================================================================
    bool countEntry (std::size_t offset)
    {
        // One count covers the whole document: a stored key, a table made along a path and a table
        // in an array cost one each. Scalars in an array are not counted here; kMaxArrayElements
        // limits them per array.
        if (entryCount_ >= kMaxEntries)
            return fail (ParseError::EntryLimit, offset);
        ++entryCount_;
        return true;
    }

    /** Steps through one key part of a path that is not its last. */
    Table* descend (Table& table, const KeyPart& part, bool dotted)
    {
        // Gives the table to continue from, or nullptr after fail. `dotted` is true for the path
        // of a key-value line and false for a header path, which may pass through more kinds of
        // table.
        Value* existing = table.find (part.name);
        if (existing == nullptr)
        {
            if (! countEntry (part.offset))
                return nullptr;
            Table created;
            // The state records how the table came about: a later header may open an Implicit
            // table but not a Dotted one.
            created.state = dotted ? Table::State::Dotted : Table::State::Implicit;
            created.line = part.line;
            created.column = part.column;
            Value value = Value::makeTable (std::move (created));
            value.line = part.line;
            value.column = part.column;
            return &table.append (part.name, std::move (value), part.line, part.column).value.asTable();
        }

        if (existing->isTable())
        {
            Table& sub = existing->asTable();
            // An inline table is complete at its closing brace: a = { b = 1 } followed by a.c = 2
            // stops here.
            if (sub.state == Table::State::Inline)
                return fail (ParseError::TableValueConflict, part.offset), nullptr;
            // A table that has its own header takes no dotted additions from elsewhere. After
            // [a.b] and then [a], the line b.c = 1 is refused because b is Defined.
            if (dotted && sub.state == Table::State::Defined)
                return fail (ParseError::RedefinedTable, part.offset), nullptr;
            // Turns an Implicit table into a Dotted one, which closes it to headers: after
            // [a.b.c], then [a] with b.d = 1, a following [a.b] fails with RedefinedTable.
            if (dotted)
                sub.state = Table::State::Dotted;
            return &sub;
        }

        if (existing->isTableArray() && ! dotted)
        {
            auto& tables = existing->asTableArray();
            if (tables.empty() || tables.back().state == Table::State::Inline)
                return fail (ParseError::TableValueConflict, part.offset), nullptr;
            // A header path through an array of tables means its latest element: after two [[a]]
            // headers, [a.b] adds b to the second.
            return &tables.back();
        }

        fail (ParseError::TableValueConflict, part.offset);
        return nullptr;
    }

    void assign (Table& table, const std::vector<KeyPart>& parts, Value value)
    {
        Table* target = &table;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i)
            if ((target = descend (*target, parts[i], true)) == nullptr)
                return;

        // A successful readKey leaves at least one part, so back() has an element. The loop above
        // stopped short of it because it names the value and not a table to enter.
        const KeyPart& last = parts.back();
        if (const Value* existing = target->find (last.name))
        {
            // Chooses between two errors. a.b = 1 then a = 2 meets a table built by statements and
            // gives TableValueConflict; a = {} then a = 2 gives DuplicateKey, as a repeated plain
            // value does. For an array of tables the last element is enough, since header elements
            // are never added to an inline array.
            const bool overTable = (existing->isTable() && existing->asTable().state != Table::State::Inline)
                                   || (existing->isTableArray() && ! existing->asTableArray().empty()
                                       && existing->asTableArray().back().state != Table::State::Inline);
            fail (overTable ? ParseError::TableValueConflict : ParseError::DuplicateKey, last.offset);
            return;
        }
        if (! countEntry (last.offset))
            return;
        target->append (last.name, std::move (value), last.line, last.column);
    }

    void openHeaderTable (bool arrayHeader, std::uint32_t line, std::uint32_t column)
    {
        // Header paths are absolute, so the walk starts at the root whatever table was current
        // before.
        Table* parent = &root_;
        for (std::size_t i = 0; i + 1 < headerParts_.size(); ++i)
            if ((parent = descend (*parent, headerParts_[i], false)) == nullptr)
                return;

        const KeyPart& last = headerParts_.back();

        Table fresh;
        fresh.state = Table::State::Defined;
        fresh.line = line;
        fresh.column = column;

        Value* existing = parent->find (last.name);
        if (! arrayHeader)
        {
            if (existing == nullptr)
            {
                if (! countEntry (last.offset))
                    return;
                Value value = Value::makeTable (std::move (fresh));
                value.line = line;
                value.column = column;
                // Taken from the entry that append returns, since the pointer must refer to the
                // stored table and not to the local one. Until the next header, key-value lines
                // add only below *current_, so that table stays where it is.
                current_ = &parent->append (last.name, std::move (value), last.line, last.column).value.asTable();
                return;
            }
            if (! existing->isTable())
            {
                fail (ParseError::TableValueConflict, last.offset);
                return;
            }
            Table& sub = existing->asTable();
            switch (sub.state)
            {
                case Table::State::Implicit:
                    sub.state = Table::State::Defined;
                    // The table was made earlier as a step of a longer header such as [a.b]. It
                    // now takes the position of its own header, while the entry keeps the place
                    // where the key first appeared.
                    sub.line = existing->line = line;
                    sub.column = existing->column = column;
                    current_ = &sub;
                    return;
                case Table::State::Dotted:
                case Table::State::Defined:
                    fail (ParseError::RedefinedTable, last.offset);
                    return;
                case Table::State::Inline:
                    fail (ParseError::TableValueConflict, last.offset);
                    return;
            }
            return;
        }

        if (existing == nullptr)
        {
            // The first [[a]] costs two entries, one for the key and one for its element, and
            // later ones cost one: three such headers count as four.
            if (! countEntry (last.offset) || ! countEntry (last.offset))
                return;
            std::vector<Table> tables;
            tables.push_back (std::move (fresh));
            Value value = Value::makeTableArray (std::move (tables));
            value.line = line;
            value.column = column;
            current_ = &parent->append (last.name, std::move (value), last.line, last.column).value.asTableArray().back();
            return;
        }

        // Only an array begun by a [[...]] header can grow this way; a = [{ b = 1 }] is closed at
        // its bracket.
        if (! existing->isTableArray() || existing->asTableArray().empty()
            || existing->asTableArray().back().state == Table::State::Inline)
        {
            fail (ParseError::TableValueConflict, last.offset);
            return;
        }
        auto& tables = existing->asTableArray();
        if (tables.size() >= kMaxArrayElements)
        {
            fail (ParseError::ArrayLimit, last.offset);
            return;
        }
        if (! countEntry (last.offset))
            return;
        tables.push_back (std::move (fresh));
        // Must follow push_back, which may move the elements already in the vector.
        current_ = &tables.back();
    }

    //==========================================================================
    bool readValue (Value& out, int depth)
    {
        std::uint32_t line = 0, column = 0;
        positionOf (pos_, line, column);

        bool ok = false;
        if (! atEnd() && peek() == '[')
            ok = readArray (out, depth);
        else if (! atEnd() && peek() == '{')
        {
            Table table;
            ok = readInlineTable (table, depth);
            if (ok)
                out = Value::makeTable (std::move (table));
        }
        else
            ok = readScalar (out);

        // Set last because the readers replace `out` as a whole, which would wipe out a position
        // stored earlier.
        out.line = line;
        out.column = column;
        return ok;
    }

    bool readScalar (Value& out)
    {
        if (atEnd())
            return fail (ParseError::ExpectedValue, pos_);

        const unsigned char c = peek();
        if (c == '"')
        {
            std::string text;
            if (! readBasicString (text, true, stringLimit_, ParseError::StringLimit))
                return false;
            out = Value::makeString (std::move (text));
            return true;
        }
        if (c == '\'')
            return readLiteralBlock (out);
        // These bytes end a value or a line, so the value is absent. Other bytes go on to the next
        // test: inf gives UnsupportedValue, while 1e5 and 1979-05-27 start like numbers and fail
        // later as InvalidNumber.
        if (c == '\n' || c == '\r' || c == '#' || c == ',' || c == ']' || c == '}')
            return fail (ParseError::ExpectedValue, pos_);
        if (! (isDigit (c) || c == '+' || c == '-' || c == 't' || c == 'f'))
            return fail (ParseError::UnsupportedValue, pos_);

        return readNumberOrBoolean (out);
    }

    bool readArray (Value& out, int depth)
    {
        ++pos_;   // '['
        std::vector<Value> scalars;
        std::vector<Table> tables;

        // An array may span lines, so blanks, comments and line breaks are passed in whatever mix
        // they come.
        const auto skipFill = [this]
        {
            for (;;)
            {
                skipBlanks();
                skipComment();
                if (! skipLineBreak())
                    return;
            }
        };

        skipFill();
        if (! atEnd() && peek() == ']')
        {
            ++pos_;
            out = Value::makeArray ({});
            return true;
        }

        for (;;)
        {
            if (atEnd())
                return fail (ParseError::UnterminatedArray, pos_);
            // Tested only when another element begins, so an array that is exactly full may still
            // end in a trailing comma.
            if (scalars.size() + tables.size() >= kMaxArrayElements)
                return fail (ParseError::ArrayLimit, pos_);

            const std::size_t elementStart = pos_;
            const unsigned char c = peek();
            if (c == '{')
            {
                // Elements are either all inline tables or all scalars of one kind, and whichever
                // vector already has content decides. The error points at the first element that
                // differs.
                if (! scalars.empty())
                    return fail (ParseError::MixedArray, elementStart);
                if (! countEntry (elementStart))
                    return false;
                Table table;
                if (! readInlineTable (table, depth))
                    return false;
                tables.push_back (std::move (table));
            }
            else
            {
                // Refused here because readValue would otherwise read the inner array and return
                // it as an ordinary element.
                if (c == '[')
                    return fail (ParseError::UnsupportedValue, elementStart);
                if (! tables.empty())
                    return fail (ParseError::MixedArray, elementStart);
                Value element;
                if (! readValue (element, depth))
                    return false;
                if (! scalars.empty() && element.kind() != scalars.front().kind())
                    return fail (ParseError::MixedArray, elementStart);
                scalars.push_back (std::move (element));
            }

            skipFill();
            if (atEnd())
                return fail (ParseError::UnterminatedArray, pos_);
            if (peek() == ',')
            {
                ++pos_;
                skipFill();
                // One trailing comma is allowed. In [1,,2] the second comma goes round the loop as
                // an element, and readScalar gives ExpectedValue at it.
                if (! atEnd() && peek() == ']')
                {
                    ++pos_;
                    break;
                }
                continue;
            }
            if (peek() == ']')
            {
                ++pos_;
                break;
            }
            return fail (ParseError::ExpectedArraySeparator, pos_);
        }

        out = tables.empty() ? Value::makeArray (std::move (scalars)) : Value::makeTableArray (std::move (tables));
        return true;
    }

    bool inlineTableBreaks() const noexcept
    {
        // Keys, separators and braces of an inline table must share a line. A value inside can
        // still span lines, because arrays and multi-line strings read their own breaks.
        return atEnd() || peek() == '\n' || peek() == '\r' || peek() == '#';
    }

    bool readInlineTable (Table& table, int depth)
    {
        // descend refuses to enter an Inline table, so later statements cannot reach its contents
        // either, including the Dotted sub-tables that dotted keys make inside the braces.
        table.state = Table::State::Inline;
        table.inlineForm = true;
        positionOf (pos_, table.line, table.column);
        ++pos_;   // '{'

        skipBlanks();
        if (! atEnd() && peek() == '}')
        {
            ++pos_;
            return true;
        }

        std::vector<KeyPart> parts;
        for (;;)
        {
            if (! readKey (parts, depth, true))
                return false;
            if (inlineTableBreaks())
                return fail (ParseError::UnterminatedInlineTable, pos_);
            if (peek() != '=')
                return fail (ParseError::ExpectedEquals, pos_);
            ++pos_;
            skipBlanks();
            if (inlineTableBreaks())
                return fail (ParseError::UnterminatedInlineTable, pos_);

            Value value;
            if (! readValue (value, depth + static_cast<int> (parts.size())))
                return false;
            assign (table, parts, std::move (value));
            // assign returns nothing, so a duplicate key or a conflict shows only in errorSet_;
            // without this test reading would carry on inside the braces.
            if (errorSet_)
                return false;

            skipBlanks();
            if (inlineTableBreaks())
                return fail (ParseError::UnterminatedInlineTable, pos_);
            if (peek() == ',')
            {
                ++pos_;
                // Unlike an array, an inline table takes no trailing comma: in { a = 1, } readKey
                // meets the brace and fails with ExpectedKey.
                skipBlanks();
                continue;
            }
            if (peek() == '}')
            {
                ++pos_;
                return true;
            }
            return fail (ParseError::ExpectedInlineTableSeparator, pos_);
        }
    }

    //==========================================================================
    /** Offset of the character holding the byte at `offset` (its lead byte). */
    std::size_t characterStart (std::size_t offset) const noexcept
    {
        while (offset > 0 && utf8::isContinuation (text_[offset]))
            --offset;
        return offset;
    }

    /** A basic string at a double quote: single-line for keys, multi-line when
        a value opens with three quotes. */
    bool readBasicString (std::string& out, bool valueString, std::uint64_t limit, ParseError limitError)
    {
        bool multiLine = false;
        // Keys pass false and so stay on one line. A value with two quotes and no third falls to
        // the other branch and reads as an empty string.
        if (valueString && pos_ + 2 < end_ && text_[pos_ + 1] == '"' && text_[pos_ + 2] == '"')
        {
            multiLine = true;
            pos_ += 3;
            // A line break directly after the opening quotes is not part of the content.
            skipLineBreak();
        }
        else
        {
            ++pos_;
        }

        const auto add = [&] (const unsigned char* data, std::size_t n, std::size_t at)
        {
            // `out` never grows past `limit`, so the unsigned subtraction cannot wrap. With 2
            // bytes left and the 3-byte run "aé", the first byte that does not fit is the second
            // one of é, and characterStart steps back so the error names the whole character.
            if (n > limit - out.size())
                return fail (limitError, characterStart (at + static_cast<std::size_t> (limit - out.size())));
            out.append (reinterpret_cast<const char*> (data), n);
            return true;
        };
        const auto addChar = [&] (char c, std::size_t at)
        {
            if (out.size() >= limit)
                return fail (limitError, at);
            out.push_back (c);
            return true;
        };

        for (;;)
        {
            // Copy a run of plain bytes in one step (encoding was checked up front).
            const std::size_t runStart = pos_;
            while (pos_ < end_)
            {
                const unsigned char c = text_[pos_];
                if (c == '"' || c == '\\' || c == '\n' || c == '\r')
                    break;
                ++pos_;
            }
            if (pos_ > runStart && ! add (text_ + runStart, pos_ - runStart, runStart))
                return false;

            if (atEnd())
                return fail (ParseError::UnterminatedString, pos_);

            const unsigned char c = peek();
            if (c == '\n' || c == '\r')
            {
                if (! multiLine)
                    return fail (ParseError::UnterminatedString, pos_);
                // LF and CR LF are both stored as one LF and count as one byte against the limit.
                // It is added before the break is passed, so a limit error points at the break.
                if (! addChar ('\n', pos_))
                    return false;
                if (! skipLineBreak())
                    return fail (ParseError::UnterminatedString, pos_);
                continue;
            }

            if (c == '"')
            {
                if (! multiLine)
                {
                    ++pos_;
                    return true;
                }
                std::size_t quotes = 0;
                while (pos_ + quotes < end_ && text_[pos_ + quotes] == '"')
                    ++quotes;
                // One or two quotes do not close a multi-line string and are kept as content.
                if (quotes < 3)
                {
                    for (std::size_t i = 0; i < quotes; ++i)
                        if (! addChar ('"', pos_ + i))
                            return false;
                    pos_ += quotes;
                    continue;
                }
                // Up to two quotes before the closing three belong to the content.
                const std::size_t content = quotes - 3 < 2 ? quotes - 3 : 2;
                // Four quotes in a row give one of content and five give two. With six, two are
                // kept, three close the string, and the last is left unread for the caller, which
                // accepts no quote there.
                for (std::size_t i = 0; i < content; ++i)
                    if (! addChar ('"', pos_ + i))
                        return false;
                pos_ += content + 3;
                return true;
            }

            // A backslash escape.
            const std::size_t backslash = pos_;
            ++pos_;
            if (atEnd())
                return fail (ParseError::UnterminatedString, pos_);

            const unsigned char e = peek();
            char simple = 0;
            switch (e)
            {
                case '"':  simple = '"'; break;
                case '\\': simple = '\\'; break;
                case 'b':  simple = '\b'; break;
                case 'f':  simple = '\f'; break;
                case 'n':  simple = '\n'; break;
                case 'r':  simple = '\r'; break;
                case 't':  simple = '\t'; break;
                default: break;
            }
            // 0 can stand for "no simple escape" because none of the escapes above yields a NUL.
            if (simple != 0)
            {
                if (! addChar (simple, backslash))
                    return false;
                ++pos_;
                continue;
            }

            if (e == 'u' || e == 'U')
            {
                const int digits = e == 'u' ? 4 : 8;
                ++pos_;
                std::uint32_t cp = 0;
                for (int i = 0; i < digits; ++i)
                {
                    const int h = atEnd() ? -1 : hexValue (peek());
                    if (h < 0)
                        return fail (ParseError::InvalidUnicodeEscape, pos_);
                    cp = (cp << 4) | static_cast<std::uint32_t> (h);
                    ++pos_;
                }
                if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                    return fail (ParseError::InvalidUnicodeEscape, backslash);
                // The encoded length is tested before appending, so a character is stored whole or
                // not at all: U+1F600 needs 4 free bytes.
                if (static_cast<std::uint64_t> (utf8Length (cp)) > limit - out.size())
                    return fail (limitError, backslash);
                toml::utf8::append (out, cp);
                continue;
            }

            if (multiLine && (isBlank (e) || e == '\n' || e == '\r'))
            {
                // A line-ending backslash: drop it, the line break and the
                // blanks and line breaks after it.
                const std::size_t afterBackslash = pos_;
                skipBlanks();
                if (atEnd())
                    return fail (ParseError::UnterminatedString, pos_);
                if (! skipLineBreak())
                    return fail (ParseError::InvalidEscape, afterBackslash);
                // Blank lines and indentation after the break are dropped too, so "one \", a line
                // break and an indented "two" are joined as "one two".
                for (;;)
                {
                    skipBlanks();
                    if (! skipLineBreak())
                        break;
                }
                continue;
            }

            return fail (ParseError::InvalidEscape, pos_);
        }
    }

    /** A ''' block: it must start with a line break; the content has no escapes. */
    bool readLiteralBlock (Value& out)
    {
        const std::size_t start = pos_;
        // Both 'a' and '''a''' are UnsupportedValue, reported at the opening quote: single quotes
        // are accepted only as a block whose content starts on the next line.
        if (! (pos_ + 2 < end_ && text_[pos_ + 1] == '\'' && text_[pos_ + 2] == '\''))
            return fail (ParseError::UnsupportedValue, start);
        pos_ += 3;
        if (! skipLineBreak())
            return fail (ParseError::UnsupportedValue, start);

        std::string content;
        const auto add = [&] (std::size_t from, std::size_t n)
        {
            if (n > stringLimit_ - content.size())
                return fail (ParseError::StringLimit, characterStart (from + static_cast<std::size_t> (stringLimit_ - content.size())));
            content.append (reinterpret_cast<const char*> (text_ + from), n);
            return true;
        };

        for (;;)
        {
            const std::size_t runStart = pos_;
            // With no CR in the text, line feeds can be copied as they stand and memchr can jump
            // to the next quote. Otherwise the run must also stop at each CR, or it would end up
            // in the content.
            if (sawCarriageReturn_)
            {
                while (pos_ < end_ && text_[pos_] != '\'' && text_[pos_] != '\r')
                    ++pos_;
            }
            else
            {
                const void* quote = std::memchr (text_ + pos_, '\'', end_ - pos_);
                pos_ = quote != nullptr ? static_cast<std::size_t> (static_cast<const unsigned char*> (quote) - text_) : end_;
            }
            if (pos_ > runStart && ! add (runStart, pos_ - runStart))
                return false;
            if (atEnd())
                return fail (ParseError::UnterminatedString, pos_);

            if (peek() == '\r')
            {
                // CR LF is stored as LF.
                if (content.size() >= stringLimit_)
                    return fail (ParseError::StringLimit, pos_);
                if (! skipLineBreak())
                    return fail (ParseError::UnterminatedString, pos_);
                content.push_back ('\n');
                continue;
            }

            std::size_t quotes = 0;
            while (pos_ + quotes < end_ && text_[pos_ + quotes] == '\'')
                ++quotes;
            if (quotes < 3)
            {
                if (! add (pos_, quotes))
                    return false;
                pos_ += quotes;
                continue;
            }
            // The same rule as for double quotes: five in a row leave two in the content and close
            // with three.
            const std::size_t extra = quotes - 3 < 2 ? quotes - 3 : 2;
            if (! add (pos_, extra))
                return false;
            pos_ += extra + 3;
            out = Value::makeString (std::move (content), true);
            return true;
        }
    }

    //==========================================================================
    bool readNumberOrBoolean (Value& out)
    {
        const std::size_t start = pos_;
        std::size_t tokenEnd = pos_;
        while (tokenEnd < end_)
        {
            const unsigned char c = text_[tokenEnd];
            // The token runs to a delimiter, so text stuck to a number, as in 12abc, belongs to it
            // and makes the whole token invalid.
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#' || c == ',' || c == ']' || c == '}')
                break;
            ++tokenEnd;
        }
        // A token cut short by an encoding fault is reported as that fault.
        if (tokenEnd == end_ && faultSet_)
            return fail (faultCode_, end_);

        // From here the token is known to be complete. Had "12." in front of a bad byte come this
        // far, InvalidNumber at its start would lie before the fault and be chosen by run.
        const std::string_view token (reinterpret_cast<const char*> (text_ + start), tokenEnd - start);
        if (token == "true" || token == "false")
        {
            out = Value::makeBoolean (token == "true");
            pos_ = tokenEnd;
            return true;
        }

        // Check the form left to right; digits are gathered for the range check.
        std::size_t i = 0;
        bool negative = false;
        // The token has at least one byte, because readScalar comes here only on a digit, a sign,
        // t or f.
        if (token[i] == '+' || token[i] == '-')
        {
            negative = token[i] == '-';
            ++i;
        }

        // Counts digits from `at` and leaves it behind the last one. An underscore needs a digit
        // on both sides: 1_000 counts 4 digits, while 1_ and 1__0 fail.
        const auto readDigits = [&] (std::size_t& at, int& count, bool fraction) -> bool
        {
            count = 0;
            for (;;)
            {
                if (at >= token.size() || ! isDigit (static_cast<unsigned char> (token[at])))
                    return count > 0 || fail (ParseError::InvalidNumber, start);
                // Points at the first digit too many, where the other number errors point at the
                // start of the token.
                if (fraction && count == kMaxDecimalPlaces)
                    return fail (ParseError::DecimalScale, start + at);
                ++count;
                ++at;
                if (at < token.size() && token[at] == '_')
                {
                    ++at;
                    if (at >= token.size() || ! isDigit (static_cast<unsigned char> (token[at])))
                        return fail (ParseError::InvalidNumber, start);
                }
                else if (at >= token.size() || ! isDigit (static_cast<unsigned char> (token[at])))
                {
                    return true;
                }
            }
        };

        const std::size_t integerStart = i;
        int integerDigits = 0;
        if (! readDigits (i, integerDigits, false))
            return false;
        // 007 is refused, while 0 and 0.5 pass; 0_7 has two digits and is refused as well.
        if (integerDigits > 1 && token[integerStart] == '0')
            return fail (ParseError::InvalidNumber, start);

        bool isDecimal = false;
        int fractionDigits = 0;
        if (i < token.size() && token[i] == '.')
        {
            isDecimal = true;
            ++i;
            if (! readDigits (i, fractionDigits, true))
                return false;
        }
        if (i != token.size())
            return fail (ParseError::InvalidNumber, start);

        // A negative integer may reach 2^63, one more than a positive one. For a decimal the bound
        // applies to its digits without the point, so 12.50 is tested as 1250.
        const std::uint64_t bound = isDecimal ? kMaxDecimalDigits
                                  : negative  ? 9223372036854775808ull
                                              : 9223372036854775807ull;
        std::uint64_t value = 0;
        for (std::size_t k = integerStart; k < token.size(); ++k)
        {
            const unsigned char c = static_cast<unsigned char> (token[k]);
            if (! isDigit (c))
                continue;
            const std::uint64_t digit = c - '0';
            // Tests value * 10 + digit > bound without computing it, which could overflow. At the
            // final 8 of 9223372036854775808, value is 922337203685477580: the positive bound
            // allows 922337203685477579 and fails, the negative one allows 922337203685477580 and
            // passes.
            if (value > (bound - digit) / 10)
                return fail (isDecimal ? ParseError::DecimalRange : ParseError::IntegerRange, start);
            value = value * 10 + digit;
        }

        if (isDecimal)
        {
            const auto magnitude = static_cast<std::int64_t> (value);
            // -12.50 becomes scaled -1250 with 2 places, keeping the written zero. -0.0 becomes 0
            // with negativeZero set, since the integer cannot carry that sign.
            out = Value::makeDecimal (Decimal { negative ? -magnitude : magnitude,
                                                static_cast<std::uint8_t> (fractionDigits),
                                                negative && value == 0 });
        }
        else
        {
            // Negated while still unsigned, because 2^63 has no positive int64 to negate: it wraps
            // to itself, and the cast gives the smallest int64.
            const auto v = negative ? static_cast<std::int64_t> (std::uint64_t (0) - value)
                                    : static_cast<std::int64_t> (value);
            out = Value::makeInteger (v);
        }
        pos_ = tokenEnd;
        return true;
    }

    //==========================================================================
    const unsigned char* text_;
    std::size_t length_;
    std::size_t end_;   // effective end: the first encoding fault, or the length
    // The shared cursor. It never passes end_, and a byte may be read at it only while it is below
    // end_.
    std::size_t pos_ = 0;
    std::uint64_t documentLimit_;
    std::uint64_t stringLimit_;

    bool errorSet_ = false;
    ParseError errorCode_ = ParseError::DocumentLimit;
    std::size_t errorOffset_ = 0;

    bool faultSet_ = false;
    ParseError faultCode_ = ParseError::DocumentLimit;
    std::size_t faultOffset_ = 0;

    std::uint64_t entryCount_ = 0;
    bool sawCarriageReturn_ = false;   // without any, literal blocks can be scanned for quotes alone

    // The last offset that position converted, with its line and column; the three must change
    // together.
    std::size_t cacheOffset_ = 0;
    std::uint32_t cacheLine_ = 1;
    std::uint32_t cacheColumn_ = 1;

    Table root_;
    // The table that key-value lines write to: root_ until the first header, then the table opened
    // by the latest one.
    Table* current_ = nullptr;
    std::vector<KeyPart> headerParts_;
    std::vector<KeyPart> keyParts_;
};

ParseResult parse (const char* text, std::size_t length, std::uint64_t documentLimit, std::uint64_t stringLimit)
{
    // Keys and strings are copied into the tree, so the text may be released once this returns.
    Parser parser (text, length, documentLimit, stringLimit);
    return parser.run();
}

} // namespace toml

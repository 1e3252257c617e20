# Set-up shared by the smoke scripts that start the real application: sourced, not run.

# Skips the test (exit 77) unless every named tool is installed.
need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$tool is not installed (tools/install-deps.sh)"; exit 77; }
    done
}

# Points HOME and XDG_CONFIG_HOME at a new scratch folder, kept in $scratch and removed
# when the script exits, so that the application neither reads nor writes the user's own.
scratch_home() {
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    export HOME="$scratch" XDG_CONFIG_HOME="$scratch/.config"
    mkdir -p "$XDG_CONFIG_HOME"
}

# Writes the application's preferences with the window's zoom in percent and whether
# it opens low (1) or not (0).
window_settings() {
    local folder="$XDG_CONFIG_HOME/Morrowgate/Halvorne"
    mkdir -p "$folder"
    cat > "$folder/Halvorne.settings" <<SETTINGS
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="zoom" val="$1"/>
  <VALUE name="windowLow" val="$2"/>
</PROPERTIES>
SETTINGS
}

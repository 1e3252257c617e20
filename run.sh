#!/usr/bin/env bash
# Installs what is missing, builds the application alone and starts it.
set -euo pipefail
cd "$(dirname "$0")"

# Whether the X display DISPLAY names answers. This runs before anything is installed, so it
# asks perl (Debian's perl-base is on every system) to connect to the server and read the
# first byte of its answer to a connection set-up; an answer that refuses us still shows a
# server there. Where perl is missing, or the name is one it cannot read, the application's
# own check says what is wrong.
display_answers() {
    command -v perl > /dev/null || return 0
    perl -MSocket -e '
        my ($host, $number) = $ARGV[0] =~ /^(.*):(\d+)(?:\.\d+)?$/ or exit 0;
        my @places;
        if ($host eq "" || $host eq "unix") {
            # Xlib tries the abstract socket first, then the file.
            @places = map { [AF_UNIX, pack_sockaddr_un ($_)] } ("\0/tmp/.X11-unix/X$number", "/tmp/.X11-unix/X$number");
        } else {
            $host =~ s{^tcp/}{};
            $host =~ s{^\[(.*)\]$}{$1};
            my ($error, @found) = Socket::getaddrinfo ($host, 6000 + $number, { socktype => SOCK_STREAM });
            exit 1 if $error;
            @places = map { [$_->{family}, $_->{addr}] } @found;
        }
        for my $place (@places) {
            socket (my $server, $place->[0], SOCK_STREAM, 0) or next;
            my $answered = eval {
                local $SIG{ALRM} = sub { die "no answer\n" };
                alarm 5;
                connect ($server, $place->[1]) or die "refused\n";
                # A little-endian set-up for protocol 11.0 with no authorisation.
                syswrite ($server, pack ("a x v v v v x2", "l", 11, 0, 0, 0)) == 12 or die "refused\n";
                my $read = sysread ($server, my $reply, 1);
                alarm 0;
                defined $read && $read == 1;
            };
            alarm 0;
            exit 0 if $answered;
        }
        exit 1;
    ' "$DISPLAY"
}

if [ -z "${DISPLAY:-}" ]; then
    echo "Halvorne opens a window and needs an X display (DISPLAY is not set)." >&2
    echo "Run it from a desktop session, or use ./test.sh to build and test without one." >&2
    exit 1
fi
if ! display_answers; then
    echo "Halvorne: cannot open display \"$DISPLAY\" (no X server answers there)." >&2
    echo "Run it from a desktop session, or use ./test.sh to build and test without one." >&2
    exit 1
fi
./tools/install-deps.sh
./tools/build.sh Halvorne_Standalone
exec ./build/Halvorne_artefacts/Release/Standalone/Halvorne

#!/usr/bin/env bash
# The program's part in the run script's test: STUB_ROM_RESULT is the import
# result it reports for its argument (0 accepts).
result="${STUB_ROM_RESULT:-0}"
echo "[ZBC] stub program"
if [ "$result" = play ]; then
  # Plays until SIGINT, SIGTERM or SIGHUP, then says so on its way out, as the program
  # does. Its handlers are its own, as the program's are, so it takes SIGINT
  # even when started with it ignored, as commands in the background are. A
  # signal to the whole process group comes twice, straight and passed on; the
  # second must not cut the way out short. With STUB_SIGINT=inherited it sets
  # no handler for SIGINT, and so keeps the action it was started with.
  exec perl -MPOSIX -e '
    my $quitting = 0;
    for my $name ("INT", "TERM", "HUP") {
      next if $name eq "INT" && ($ENV{STUB_SIGINT} // "") eq "inherited";
      $SIG{$name} = sub {
        return if $quitting++;
        print STDERR "quitting on SIG$name\n";
        POSIX::_exit(0);
      };
    }
    open(my $ready, ">", $ENV{STUB_READY}) or die "$ENV{STUB_READY}: $!";
    print $ready "playing\n";
    close($ready);
    sleep 1 while 1;'
fi
if [ "$result" -ne 0 ]; then
  echo "ROM rejected: $1 (error $result)" >&2
  echo "the stub's reason" >&2
  exit 1
fi
echo "ROM accepted and stored in somewhere"

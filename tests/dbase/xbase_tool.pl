#!/usr/bin/perl
# Reads a table with Perl's XBase module, an implementation independent of ours and of
# python3-dbf. Prints "R <deleted>" per record, then one line per field: its value as XBase
# gives it, or "null" when XBase gives none.
use strict;
use warnings;
use XBase;

my ($command, $path) = @ARGV;
die "usage: xbase_tool.pl dump PATH\n" unless defined $path && $command eq 'dump';
my $table = XBase->new($path) or die XBase->errstr;
for my $i (0 .. $table->last_record) {
    my ($deleted, @values) = $table->get_record($i);
    print "R ", ($deleted ? 1 : 0), "\n";
    print defined $_ ? "$_\n" : "null\n" for @values;
}
$table->close;

#!/usr/bin/perl
# Walks every tag of a .cdx or .mdx as Perl's XBase::Index reads it and looks each entry up again
# by its key: one line per entry, "tag record hexkey found", where found is 1 when a search for
# the key (XBase::Index's prepare_select_eq) reaches that record. The independent reader for the
# index writer's tests.
use strict;
use warnings;
use XBase::Index;

my ($index) = @ARGV;
my $top = XBase::Index->new($index, type => 'C') or die XBase::Index->errstr;
my @tags = ref $top->{'tags'} eq 'HASH' ? sort keys %{$top->{'tags'}} : @{$top->{'tags'}};
for my $tag (@tags) {
    my $one = XBase::Index->new($index, tag => $tag, type => 'C') or die XBase::Index->errstr;
    $one->prepare_select;
    my @entries;
    while (my ($key, $record) = $one->fetch) {
        push @entries, [$key, $record];
    }
    for my $entry (@entries) {
        my ($key, $record) = @$entry;
        $one->prepare_select_eq($key, $record) or die XBase::Index->errstr;
        my ($foundKey, $found) = $one->fetch_current;
        my $ok = defined $found && $found == $record ? 1 : 0;
        print "$tag $record ", unpack('H*', $key), " $ok\n";
    }
    print "$tag end\n";
}

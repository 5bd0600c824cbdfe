#!/usr/bin/perl
# Prints every tag of a .cdx or .mdx as Perl's XBase::Index reads it: one line per tag, the tag's
# name, a colon, then its record numbers in key order. The independent reader for the tests.
use strict;
use warnings;
use XBase::Index;

my ($index) = @ARGV;
my $top = XBase::Index->new($index, type => 'C') or die XBase::Index->errstr;
my @tags = ref $top->{'tags'} eq 'HASH' ? sort keys %{$top->{'tags'}} : @{$top->{'tags'}};
for my $tag (@tags) {
    my $one = XBase::Index->new($index, tag => $tag, type => 'C') or die XBase::Index->errstr;
    $one->prepare_select;
    my @records;
    while (my ($key, $record) = $one->fetch) {
        push @records, $record;
    }
    print "$tag:@records\n";
}

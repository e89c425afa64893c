# Reads ExifTool's "-listx -f" on standard input; prints, one a line:
# - "list Group:Name" for every tag that ExifTool keeps as a list of values (flag List), but for structures;
# - "tag Group:Name" for every tag it can write, under the family-1 group it stands in once read. Exif's main table is
#   read in each IFD of the Exif family, and ExifTool writes its tags into the one named: they stand in IFD0, ExifIFD
#   and InteropIFD alike. These come sorted by group, then by name in lower case, as ExifTool compares names.
use strict;
use warnings;
my ($table, $group) = ('', '');
my %written;
while (my $line = <STDIN>) {
    if ($line =~ /<table name='([^']*)' g0='[^']*' g1='([^']*)'/) {
        ($table, $group) = ($1, $2);
    } elsif ($line =~ /<tag [^>]*\bname='([-\w]+)'/) {
        my $name = $1;
        my $tag_group = $line =~ /\bg1='([^']*)'/ ? $1 : $group;
        if ($line =~ /\bwritable='true'/) {
            my @groups = $table eq 'Exif::Main' ? qw(IFD0 ExifIFD InteropIFD) : ($tag_group);
            $written{$_}{$name} = 1 for @groups;
        }
        next unless $line =~ /\bflags='([^']*)'/ and grep { $_ eq 'List' } split /,/, $1;
        next if $line =~ /\btype='struct'/;
        print "list $tag_group:$name\n";
    }
}
for my $g (sort keys %written) {
    print "tag $g:$_\n" for sort { lc $a cmp lc $b or $a cmp $b } keys %{$written{$g}};
}

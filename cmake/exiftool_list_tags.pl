# Reads ExifTool's "-listx -f" on standard input; prints "Group:Name" (family-1 group) of every tag that ExifTool
# keeps as a list of values (flag List), but for structures, one a line.
use strict;
use warnings;
my $group = '';
while (my $line = <STDIN>) {
    if ($line =~ /<table name='[^']*' g0='[^']*' g1='([^']*)'/) {
        $group = $1;
    } elsif ($line =~ /<tag [^>]*\bname='([-\w]+)'/) {
        my $name = $1;
        next unless $line =~ /\bflags='([^']*)'/ and grep { $_ eq 'List' } split /,/, $1;
        next if $line =~ /\btype='struct'/;
        my $tag_group = $line =~ /\bg1='([^']*)'/ ? $1 : $group;
        print "$tag_group:$name\n";
    }
}

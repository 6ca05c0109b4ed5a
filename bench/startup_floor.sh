#!/bin/sh
# The floor of the start-up benchmark: the child processes that the four
# start-up events start on the build 2100 fixture (seen with strace), the same
# commands back to back on the same tree. Files that the updater writes itself
# before a command reads them are stood in for by fixture files of the same
# size class.
sh -c "/bin/mkdir -p /usr/vexa/etc/ssl/ssl.intercrt"
sh -c "/bin/cp /usr/vexa/apache/conf/server-ca.crt '/usr/vexa/etc/ssl/ssl.intercrt/server-ca.crt'"
sh -c "/bin/rm /usr/vexa/apache/conf/server-ca.crt"
/bin/busybox find /usr/vexa/etc/sites-available /usr/vexa/etc/sites-enabled -type f -name '*.alt_port*' \
  -exec sed -i 's/RewriteEngine on/RewriteEngine on\nRewriteOptions Inherit/g' '{}' ';'
sh -c "/bin/mkdir -p /usr/vexa/etc/packages/PostDepot/OldConf > /dev/null 2>&1"
for f in aliases main.cf master.cf dovecot.conf; do
  /bin/cp /usr/vexa/postkiosk/etc/$f /usr/vexa/etc/packages/PostDepot/OldConf/
done
/usr/bin/diff /etc/TZ /etc/ntp.conf.pool
/bin/cp /etc/TZ /etc/resolv.conf
/bin/mkdir -p /etc/dhcpd
/bin/mkdir -p /etc/dhcpd
sh -c "/bin/mkdir -p '/usr/vexa/etc/services.d'"
/bin/rm -f /etc/ld.so.preload
/bin/rm -f /var/services/homes/admin/.profile

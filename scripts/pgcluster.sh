#!/usr/bin/env bash
# A private PostgreSQL cluster for the tests: only a Unix socket, in a folder of its own.
#   scripts/pgcluster.sh start DIR   makes and starts a cluster, prints the connection string and
#                                    writes it to DIR/conninfo
#   scripts/pgcluster.sh stop DIR    stops it and removes it and DIR
# The cluster lives in a temporary folder of its own (DIR/cluster names it). PostgreSQL refuses
# to run as root: as root, the cluster runs as the unprivileged user ${LARKLOOM_PG_USER:-nobody},
# which owns that folder, so it lies outside the checkout (which that user may not reach). Only
# that user (and root) can reach the socket, so the cluster trusts whoever connects there.
# With LARKLOOM_PG_LISTEN=ADDRESS and LARKLOOM_PG_NETWORK=CIDR it also listens on that address
# (scripts/cluster.sh: the bridge of its namespaces), for connections from that network only, and
# those must give the password read from the file LARKLOOM_PG_PASSWORD_FILE (scram-sha-256).
set -euo pipefail

command=${1:?usage: pgcluster.sh start|stop DIR}
dir=${2:?usage: pgcluster.sh start|stop DIR}

bindir=${LARKLOOM_PG_BINDIR:-}
if [ -z "$bindir" ]; then
  for candidate in /usr/lib/postgresql/*/bin; do
    [ -x "$candidate/pg_ctl" ] && bindir=$candidate
  done
fi
if [ -z "$bindir" ] && command -v pg_ctl >/dev/null; then
  bindir=$(dirname "$(command -v pg_ctl)")
fi
[ -n "$bindir" ] || { echo "pgcluster: no PostgreSQL found (./scripts/install-deps.sh test)" >&2; exit 1; }

as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  as_owner=(setpriv --reuid="${LARKLOOM_PG_USER:-nobody}" --regid="$(id -g "${LARKLOOM_PG_USER:-nobody}")" --clear-groups --)
fi

case "$command" in
  start)
    if [ -e "$dir/cluster" ]; then
      "$0" stop "$dir" || true
    fi
    mkdir -p "$dir"
    cluster=$(mktemp -d "${TMPDIR:-/tmp}/larkloom-pg-XXXXXX")
    echo "$cluster" >"$dir/cluster"
    mkdir -p "$cluster/data" "$cluster/sock"
    if [ ${#as_owner[@]} -gt 0 ]; then
      chown -R "${LARKLOOM_PG_USER:-nobody}:" "$cluster"
    fi
    chmod 700 "$cluster" "$cluster/sock"
    cd "$cluster"
    "${as_owner[@]}" "$bindir/initdb" -D "$cluster/data" -U larkloom --auth=trust -E UTF8 --locale=C.UTF-8 \
      >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    port=5432
    listen=
    if [ -n "${LARKLOOM_PG_LISTEN:-}" ]; then
      [ -n "${LARKLOOM_PG_NETWORK:-}" ] && [ -r "${LARKLOOM_PG_PASSWORD_FILE:-}" ] \
        || { echo "pgcluster: LARKLOOM_PG_LISTEN needs LARKLOOM_PG_NETWORK and LARKLOOM_PG_PASSWORD_FILE" >&2; exit 2; }
      listen=$LARKLOOM_PG_LISTEN
      echo "host all larkloom $LARKLOOM_PG_NETWORK scram-sha-256" >>"$cluster/data/pg_hba.conf"
    fi
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 60 \
      -o "-c listen_addresses='$listen' -c unix_socket_directories='$cluster/sock' -p $port -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=400" \
      start >/dev/null || { cat "$cluster/server.log" >&2; exit 1; }
    if [ -n "$listen" ]; then
      # Through the socket, on standard input: the password shows in no command line.
      password=$(head -n 1 "$LARKLOOM_PG_PASSWORD_FILE")
      [[ "$password" =~ ^[A-Za-z0-9]+$ ]] || { echo "pgcluster: the password must be letters and digits" >&2; exit 2; }
      printf "ALTER ROLE larkloom PASSWORD '%s';\n" "$password" \
        | "${as_owner[@]}" "$bindir/psql" -q -X -h "$cluster/sock" -p "$port" -U larkloom -d postgres >/dev/null
    fi
    conninfo="host=$cluster/sock port=$port user=larkloom dbname=postgres"
    echo "$conninfo" >"$dir/conninfo"
    echo "$conninfo"
    ;;
  stop)
    if [ -f "$dir/cluster" ]; then
      cluster=$(cat "$dir/cluster")
      case "$cluster" in
        */larkloom-pg-*)
          if [ -d "$cluster/data" ]; then
            (cd "$cluster" && "${as_owner[@]}" "$bindir/pg_ctl" -D "$cluster/data" -m immediate -w stop >/dev/null 2>&1) || true
          fi
          rm -rf "$cluster"
          ;;
      esac
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "pgcluster: unknown command '$command' (start or stop)" >&2
    exit 2
    ;;
esac

#!/bin/sh
# Runs a command with a /dev/shm of its own, in a mount namespace of its own:
#     private_shm.sh <command> [argument]...
# JACK keeps there all that its servers and clients share: the machine's registry of servers
# (eight places), the sockets, the semaphores, and one metadata store for every server of a user
# (jack_db-UID), which the first server to stop removes under the others. With a /dev/shm of
# their own, the JACK servers of a test and any others on the machine never meet. Where no
# namespace can be made, the command says so and runs with the machine's /dev/shm.
if [ "${TALVO_PRIVATE_SHM:-}" = inside ]; then
    unset TALVO_PRIVATE_SHM
    mount -t tmpfs -o mode=1777 talvo-shm /dev/shm || exit 1
    exec "$@"
fi
mapping=""
[ "$(id -u)" -eq 0 ] || mapping=--map-root-user # a namespace of one's own needs root in it
if unshare --mount $mapping true 2>/dev/null; then
    TALVO_PRIVATE_SHM=inside exec unshare --mount $mapping "$0" "$@"
fi
echo "private_shm.sh: no mount namespace here; $1 shares /dev/shm with the machine" >&2
exec "$@"

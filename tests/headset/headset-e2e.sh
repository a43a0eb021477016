#!/usr/bin/env bash
# The headset library in the OpenXR test runtime (run by
# tests/support/with-xr-runtime.sh): the sample content served by obl-server
# and synced onto the "headset" first, so that the start scene asks nothing;
# then the library, loaded with dlopen, plays the school for its visitor
# (tests/headset/HeadsetLibraryTest.cpp).
#   tests/headset/headset-e2e.sh PATH/TO/obl_headset_tests PATH/TO/obl PATH/TO/obl-server
set -euo pipefail
tests="$1"
shift
source "$(dirname "$0")/../e2e/lib.sh"
e2e_init "$@"
repo="$(cd "$(dirname "$0")/../.." && pwd)"

bash "$repo/scripts/make-sample-content.sh" "$ROOT" > /dev/null
start_server
wait_digests schule 9
wait_digests oefen 5
for experience in schule oefen; do
    sync_run "$experience"
    expect_rc 0
done
OBL_HEADSET_E2E_URL="$SERVER_URL" OBL_HEADSET_E2E_DATA="$DATA" timeout -k 5 150 "$tests" \
    --gtest_filter='HeadsetLibraryTest.PlaysTheSchoolInTheRuntimeAndEndsWhenAsked' > "$WORK/run.out" 2>&1 ||
    { cat "$WORK/run.out" >&2; fail "the headset library's visit failed"; }
grep -q "\[  PASSED  \] 1 test" "$WORK/run.out" || { cat "$WORK/run.out" >&2; fail "the visit did not run"; }
! grep -E "VALID_ERROR|Validation Error" "$WORK/run.out" || fail "a validation layer reported errors"
echo "headset library: the school played in the runtime"

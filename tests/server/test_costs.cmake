# Read by ctest after the discovered tests: the longest tests start first, so
# that a run on two cores does not end waiting for one of them alone. Seconds
# of a release run, until ctest has timed a run of its own.
set_tests_properties(scores.Program.TwoProcessesBehindHaproxyLoseNothing PROPERTIES COST 10)

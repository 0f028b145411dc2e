# Read by ctest after the discovered tests: the longest tests start first, so
# that a run on two cores does not end waiting for one of them alone. The
# costs are seconds of a release run; once ctest has timed a run of its own,
# its timings take over.
set_tests_properties(WalkthroughTest.APlayerClicksFromTheTitleThroughEveryScreenToAPlayAndBack
                     PROPERTIES COST 25)
set_tests_properties(SdlDamage.APlayDrawnOnlyWhereItChangedOrSeenLooksTheSameAsDrawnWhole PROPERTIES COST 20)
set_tests_properties(SdlBinaryTest.FullScreenFillsTheDisplayAndLeavingItRestoresTheWindow PROPERTIES COST 8)
set_tests_properties(SdlBinaryTest.TestSceneRunsUnderXvfbAndSavesAPicture PROPERTIES COST 3)

# Read by ctest after each test folder's tests: labels the tests that take
# over about two seconds `slow`, so that `ctest -LE slow` is a quick loop. The
# GoogleTest cases exist only once ctest has discovered them, which is why the
# labels are set here rather than where the tests are added. A name that is
# not (yet) known to ctest is passed over.
foreach(name IN ITEMS
    BuildJobTest.PlacesTheImageOnEveryPaperFormat
    CliOcrTest.SameBytesOnOneThreadAndOnSeveral
    CliTest.LargeImagesFitTightMemoryWithoutWaitingOnThreadsThatNeverRun
    CliTest.TheFirstInterruptEndsEvenALongPageAtOnce
    CliTest.TwoRunsOfOneOutput
    MainWindowTest
    ParallelBuildTest.PagesCompressedInStripsKeepTheirPixels
    ParallelBuildTest.SeveralThreadsWriteTheBytesOfOne)
  set_tests_properties(${name} PROPERTIES LABELS slow)
endforeach()

/*
 * Prints through a CUPS scheduler started for each test and checks what reached it: the document's
 * bytes, the job's name and the list of jobs. SetUp adds the queue "test", points the CUPS client
 * at the scheduler and turns a small spool into the PDF that the tests send. Two of the tests
 * change the queue's state before they print.
 */
#include "print/cups_job.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include "render/pdf_writer.h"
#include "testing/cups_scheduler.h"
#include "testing/installation.h"
#include "testing/test_spools.h"

namespace qor {
namespace {

using testing::CupsScheduler;
using testing::ippTextAttribute;

class CupsJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(scheduler_.start(&error)) << error;
    ASSERT_TRUE(scheduler_.addQueue("test", &error)) << error;
    // This thread's client of the print service talks to the test's scheduler only.
    cupsSetServer(scheduler_.socketPath().c_str());
    testing::writeFile(folder_.path() + "qorprint.tmp",
                       testing::spoolFile({"DEVICEL1", "PAGE 4 ", " 1 ,Hola, 1 "}));
    SpoolReader reader;
    ASSERT_TRUE(reader.open(folder_.path() + "qorprint.tmp"));
    PdfFontPool fonts;
    PdfWriter writer(toUtf8_, fonts);
    ASSERT_TRUE(writer.beginFile(pdf_, &error)) << error;
    SpoolPage page;
    while (reader.nextPage(&page)) writer.addPage(page);
    ASSERT_TRUE(writer.finish(&error)) << error;
  }
  // The server name is CUPS's own setting and outlives the fixture; null restores the default, so
  // later code does not call a scheduler that is gone.
  void TearDown() override { cupsSetServer(nullptr); }

  CupsScheduler scheduler_{QOR_CUPSD, QOR_LPADMIN};
  testing::TempFolder folder_;
  Cp850ToUtf8 toUtf8_;
  // Built from folder_, so it has to be declared after it: members are initialised in the order of
  // declaration.
  std::string pdf_ = folder_.path() + "job.pdf";
};

TEST_F(CupsJobTest, SendsThePdfWholeAsOneNamedJob) {
  // The same queue is reached by its name, by its name in another case and by a printer URI, which
  // takes the separate connection.
  for (const std::string& destination :
       {std::string("test"), std::string("TEST"), scheduler_.ippUri("test")}) {
    PrintJobResult result;
    std::string error;
    ASSERT_TRUE(printPdfFile(destination, "qorprint: letters", pdf_, &result, &error)) << error;
    EXPECT_GT(result.jobId, 0);
    EXPECT_FALSE(result.queueStopped);
    EXPECT_EQ(scheduler_.jobDocument(result.jobId), testing::readFile(pdf_)) << destination;
    EXPECT_EQ(ippTextAttribute(scheduler_.jobControl(result.jobId), "job-name"),
              "qorprint: letters");
  }
  EXPECT_EQ(scheduler_.jobIds().size(), 3u);
}

TEST_F(CupsJobTest, AQueueThatIsMissingOrRefusesJobsGetsNoJob) {
  // The queue still exists, so its lookup succeeds and the refusal comes when the job is created.
  // That is why "test" expects other words than "absent".
  ASSERT_TRUE(scheduler_.rejectJobs("test"));
  struct Case {
    std::string destination;
    std::string said;
  } cases[] = {
      {"absent", "no print queue \"absent\""},
      {"test", "refuses the job"},
      {scheduler_.ippUri("absent"), "absent"},
  };
  for (const Case& c : cases) {
    PrintJobResult result;
    std::string error;
    EXPECT_FALSE(printPdfFile(c.destination, "qorprint", pdf_, &result, &error));
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
  EXPECT_EQ(scheduler_.jobIds(), std::vector<int>{});
}

TEST_F(CupsJobTest, AStoppedQueueHoldsTheJobAndSaysSo) {
  ASSERT_TRUE(scheduler_.stopQueue("test"));
  PrintJobResult result;
  std::string error;
  ASSERT_TRUE(printPdfFile("test", "qorprint", pdf_, &result, &error)) << error;
  // Stopping differs from rejecting: the print call succeeds, and this flag alone shows that the
  // job is waiting.
  EXPECT_TRUE(result.queueStopped);
  EXPECT_EQ(scheduler_.jobIds(), std::vector<int>{result.jobId});
}

}  // namespace
}  // namespace qor

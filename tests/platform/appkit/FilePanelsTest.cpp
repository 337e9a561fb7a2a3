// Tests of the open and save panels through Qt's own dialogs: the choice and the answer codes,
// and the save panel's allowed extension.
#include "platform/appkit/FilePanels.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using namespace zdui::appkit;

class FilePanelsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // This setting is not tied to one panel, so TearDown has to put it back for the tests that
    // follow.
    setUsesNativeFilePanels(false);
    // The open panel accepts existing files only, so the files to choose from must be there before
    // it runs.
    for (char const* name : {"paper.tex", "notes.tex", "figure.pdf"}) {
      QFile file(folder.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
  }
  void TearDown() override { setUsesNativeFilePanels(true); }

  // Answers the panel once it runs: selects the files and accepts, or rejects.
  static void answer(FilePanel& panel, QStringList const& select, bool accept) {
    // The handler runs after this function has returned, so it takes copies of the selection and
    // the answer.
    panel.setWillRunHandler([select, accept](QFileDialog& dialog) {
      // runModal blocks, so the answer is queued with a zero timer and given from the dialog's own
      // event loop. With the dialog as context, the timer is dropped if the dialog goes first.
      QTimer::singleShot(0, &dialog, [&dialog, select, accept] {
        if (!accept) {
          dialog.reject();
          return;
        }
        for (QString const& name : select) {
          dialog.selectFile(name);
        }
        // accept is protected in QFileDialog but public in QDialog; the call is virtual, so the
        // cast gives access and QFileDialog's version still runs.
        static_cast<QDialog&>(dialog).accept(); // the file dialog's own checks run
      });
    });
  }

  QTemporaryDir folder;
};

TEST_F(FilePanelsTest, TheOpenPanelAnswersTheChosenFileOrCancel) {
  OpenPanel panel;
  panel.setDirectory(folder.path());
  panel.setAllowedExtensions({"tex"});
  answer(panel, {folder.filePath("paper.tex")}, true);
  EXPECT_EQ(panel.runModal(), kModalResponseOK);
  EXPECT_EQ(panel.paths(), QStringList{QDir(folder.path()).filePath("paper.tex")});
  EXPECT_EQ(panel.dialog()->fileMode(), QFileDialog::ExistingFile);
  EXPECT_TRUE(panel.dialog()->testOption(QFileDialog::DontUseNativeDialog));

  // The same panel runs a second time: after a cancel it must not still report paper.tex from the
  // first run.
  answer(panel, {}, false);
  EXPECT_EQ(panel.runModal(), kModalResponseCancel);
  EXPECT_TRUE(panel.paths().isEmpty());
}

TEST_F(FilePanelsTest, TheSavePanelAddsTheAllowedExtension) {
  struct Case {
    char const* typed;
    char const* expected;
  };
  // An allowed extension is kept whatever its case, and it need not be the first one: chapter.bib
  // stays. Otherwise the first allowed extension is appended, not substituted, so chapter.txt
  // becomes chapter.txt.tex. None of these names exists in the folder, so no question about
  // overwriting can arise.
  Case const cases[] = {
      {"chapter", "chapter.tex"},
      {"chapter.tex", "chapter.tex"},
      {"chapter.TEX", "chapter.TEX"},
      {"chapter.bib", "chapter.bib"},
      {"chapter.txt", "chapter.txt.tex"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.typed);
    SavePanel panel;
    panel.setDirectory(folder.path());
    panel.setAllowedExtensions({"tex", "bib"});
    panel.setNameFieldStringValue("untitled");
    answer(panel, {folder.filePath(c.typed)}, true);
    ASSERT_EQ(panel.runModal(), kModalResponseOK);
    EXPECT_EQ(panel.path(), QDir(folder.path()).filePath(c.expected));
  }
  // With no allowed extensions the name stays as it is, and an empty name stays empty instead of
  // turning into a bare ".tex".
  EXPECT_EQ(nameWithAllowedExtension("a", {}), "a");
  EXPECT_EQ(nameWithAllowedExtension("", {"tex"}), "");
}

} // namespace

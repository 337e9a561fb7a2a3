// Open documents over the headless file backend: load and decode, edit, undo and redo, save and
// close in several encodings; the model kind by extension; reloads; the links to workspaces.
#include <filesystem>
#include <gtest/gtest.h>

#include "common/core/Encoding.h"
#include "common/core/ExactType.h"
#include "common/core/String.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/documents/UneditableDocumentCommonBackend.h"
#include "core/settings/Settings.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/documents/DocumentTestDoubles.h"

namespace zd {
namespace {

constexpr hxc::PlatformEncoding kDocumentTestLatin1 = 0x0201;
constexpr hxc::PlatformEncoding kDocumentTestMacRoman = 0;

class DocumentCommonTest : public ::testing::Test {
protected:
  // The settings are shared by the whole process, so an encoding set by one test would change how
  // the next one reads its files. Putting UTF-8 back here also covers tests that stop early at a
  // failed ASSERT.
  void TearDown() override { Settings::sharedSettings()->setExtendedEncoding(hxc::kPlatformEncodingUTF8); }

  test::ScratchFolder folder;
};

// One round trip through the disk. The text in memory is the same in every case; only the bytes
// before and after the edit differ.
struct DocumentEncodingCase {
  char const* name;
  hxc::PlatformEncoding encoding;
  std::string bytes;       // "café" on disk
  std::string savedBytes;  // "café!" after the edit
};

TEST_F(DocumentCommonTest, OpenEditUndoSaveCloseInEachEncoding) {
  // The letter é is two bytes in UTF-8 (C3 A9) and one in the others (E9, 8E), so the file has
  // five or four bytes while the text has four characters in each case.
  for (DocumentEncodingCase const& c : {DocumentEncodingCase{"utf8", hxc::kPlatformEncodingUTF8, "caf\xC3\xA9", "caf\xC3\xA9!"},
                                DocumentEncodingCase{"latin1", kDocumentTestLatin1, "caf\xE9", "caf\xE9!"},
                                DocumentEncodingCase{"macroman", kDocumentTestMacRoman, "caf\x8E", "caf\x8E!"}}) {
    SCOPED_TRACE(c.name);
    // The encoding has to be set before the file is opened: open takes only a path, and the bytes
    // are decoded during that call.
    Settings::sharedSettings()->setExtendedEncoding(c.encoding);
    std::string const path = folder.path(std::string(c.name) + ".tex");
    test::writeFile(path, c.bytes);

    auto [document, error] = FileDocumentBackend::open(path);
    ASSERT_EQ(error, nullptr) << error->message;
    auto backend = std::dynamic_pointer_cast<FileDocumentBackend>(document->backend());
    EXPECT_EQ(document->model()->contents(), hxc::String("caf\u00e9"));
    EXPECT_NE(std::dynamic_pointer_cast<DocumentModelLatex>(document->model()), nullptr);
    EXPECT_FALSE(document->documentDirtyStateObservable()->value());

    // Ranges count characters, not bytes, so 4 is the end of "café" in every encoding. A range of
    // length 0 inserts, while (0, 1) replaces the "c". The two calls make two separate steps of
    // undo.
    backend->editText(hxc::Range(4, 0), "!");
    backend->editText(hxc::Range(0, 1), "K");
    EXPECT_EQ(document->model()->contents(), hxc::String("Kaf\u00e9!"));
    EXPECT_TRUE(document->documentDirtyStateObservable()->value());
    ASSERT_TRUE(backend->undo());
    EXPECT_EQ(document->model()->contents(), hxc::String("caf\u00e9!"));
    ASSERT_TRUE(backend->undo());
    EXPECT_EQ(document->model()->contents(), hxc::String("caf\u00e9"));
    // Undoing back to the loaded text makes the document clean again, so the dirty state is not
    // just a flag set by the first edit.
    EXPECT_FALSE(document->documentDirtyStateObservable()->value());
    ASSERT_TRUE(backend->redo());
    EXPECT_EQ(document->model()->contents(), hxc::String("caf\u00e9!"));
    // The first undo succeeds and takes the "!" away; the second finds nothing left and answers
    // false. The redo below then puts back the "!" alone, so "café!" is what gets saved, without
    // the "K".
    EXPECT_FALSE(backend->undo() && backend->undo());
    ASSERT_TRUE(backend->redo());

    ASSERT_EQ(backend->save(), nullptr);
    EXPECT_EQ(test::readFile(path), c.savedBytes);
    EXPECT_EQ(document->savedRevision(), document->model()->contentsRevision());
    EXPECT_FALSE(document->documentDirtyStateObservable()->value());

    // The flag is read straight after the call, so with this backend the callback has to run
    // before closeDocument returns.
    bool closed = false;
    document->closeDocument([&closed](bool done) { closed = done; });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(document->closed());
  }
}

TEST_F(DocumentCommonTest, UndecodableFileIsReportedAndLoadsNothing) {
  std::string const path = folder.path("broken.tex");
  // The bytes FF and FE occur in no valid UTF-8. The readable text around them is not kept: the
  // whole load fails, with a null document and an error.
  test::writeFile(path, "ok \xFF\xFE bad");
  auto [document, error] = FileDocumentBackend::open(path);
  EXPECT_EQ(document, nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "Unable to read the contents of the file with the given encoding.");

  // A document that had text keeps it, and its load state, when a reload cannot be decoded.
  test::writeFile(path, "fine");
  auto [good, none] = FileDocumentBackend::open(path);
  ASSERT_NE(good, nullptr);
  uint64_t const saved = good->savedRevision();
  // C3 opens a two-byte sequence whose second byte is absent, so decoding fails. This has to
  // happen before the model or the saved revision is touched, or the old text would be lost to a
  // bad reload.
  auto failed = good->loadFromData(std::make_shared<hxc::Data>("\xC3", 1));
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(good->model()->contents(), "fine");
  EXPECT_EQ(good->savedRevision(), saved);
}

TEST_F(DocumentCommonTest, UnencodableTextIsNotSaved) {
  std::string const path = folder.path("latin.txt");
  test::writeFile(path, "abc");
  Settings::sharedSettings()->setExtendedEncoding(kDocumentTestLatin1);
  auto [document, error] = FileDocumentBackend::open(path);
  ASSERT_NE(document, nullptr);
  auto backend = std::dynamic_pointer_cast<FileDocumentBackend>(document->backend());
  // U+4E2D lies far outside Latin-1. The edit itself is accepted; only the save fails, and it must
  // do so before writing, so that the file still holds "abc".
  backend->editText(hxc::Range(3, 0), hxc::String("\u4e2d"));
  auto failed = backend->save();
  ASSERT_NE(failed, nullptr);
  EXPECT_TRUE(failed->message.hasPrefix("This file contains a character that cannot be encoded"));
  EXPECT_EQ(test::readFile(path), "abc");
  // Closing does not throw the edit away: the document stays open.
  bool closed = true;
  document->closeDocument([&closed](bool done) { closed = done; });
  EXPECT_FALSE(closed);
  EXPECT_FALSE(document->closed());
}

TEST_F(DocumentCommonTest, ModelKindFollowsTheExtension) {
  // Lambdas that capture nothing convert to plain function pointers, so each case can carry its
  // own type test. A dynamic_cast also accepts derived classes, so these tests ask for a kind and
  // not for the exact class.
  struct Case {
    char const* name;
    bool (*is)(DocumentModel*);
  };
  auto latex = [](DocumentModel* m) { return dynamic_cast<DocumentModelLatex*>(m) != nullptr; };
  auto plain = [](DocumentModel* m) { return dynamic_cast<DocumentModelPlainText*>(m) != nullptr; };
  auto markdown = [](DocumentModel* m) { return dynamic_cast<DocumentModelMarkdown*>(m) != nullptr; };
  auto bibtex = [](DocumentModel* m) { return dynamic_cast<DocumentModelBibtex*>(m) != nullptr; };
  // The extension is matched without regard to case, a name with no extension counts as LaTeX, and
  // an unknown extension gives plain text.
  for (Case const& c : {Case{"main.TEX", latex}, Case{"noextension", latex}, Case{"data.xyz", plain},
                        Case{"notes.md", markdown}, Case{"refs.bib", bibtex}}) {
    std::string const path = folder.path(c.name);
    test::writeFile(path, "x");
    auto [document, error] = FileDocumentBackend::open(path);
    ASSERT_NE(document, nullptr) << c.name;
    EXPECT_TRUE(c.is(document->model().get())) << c.name;
  }

  auto untitled = FileDocumentBackend::makeUntitled("");
  EXPECT_TRUE(latex(untitled->model().get()));
  // With the kind unchanged, the update has to keep the very same model object: a needless
  // replacement would part its holders from the document. Only the hint "md" brings in a new kind.
  auto const before = untitled->model();
  untitled->updateDocumentModelClass();
  EXPECT_EQ(untitled->model(), before);
  untitled->setExtensionHint("md");
  EXPECT_TRUE(markdown(untitled->model().get()));

  std::string const texPath = folder.path("keep.tex");
  test::writeFile(texPath, "x");
  // For a document with a file, the file's own extension wins over the hint, so "md" changes
  // nothing here.
  auto [tex, none] = FileDocumentBackend::open(texPath);
  tex->setExtensionHint("md");
  EXPECT_TRUE(latex(tex->model().get()));
}

// A loaded text whose code points all fit in a byte is held one byte per code point, and stays
// so through edits that fit (while a parse may share it); one with a larger code point widens it
// to UTF-32 and reads as before.
TEST_F(DocumentCommonTest, ALoadedTextIsHeldOneBytePerCodePointUntilAnEditNeedsMore) {
  // The storage class itself is compared, since equal texts compare equal however they are held.
  auto narrow = [](std::shared_ptr<DocumentModel> const& model) {
    return hxc::isExactly<hxc::Latin1StringStorage>(model->contents().getStorage());
  };
  std::string const path = folder.path("plain.tex");
  test::writeFile(path, "\\section{One}\nplain text\n");
  auto [document, error] = FileDocumentBackend::open(path);
  ASSERT_NE(document, nullptr);
  std::shared_ptr<DocumentModel> const model = document->model();
  EXPECT_TRUE(narrow(model));
  // Index 14 is just after the first line: 13 characters of "\section{One}" and the newline. The é
  // is U+00E9, which still fits in one byte, though its UTF-8 form in this literal takes two.
  model->replaceCharactersInRangeWithString(hxc::Range(14, 0), "caf\xC3\xA9 ");
  EXPECT_TRUE(narrow(model));
  EXPECT_EQ(model->contents(), "\\section{One}\ncaf\xC3\xA9 plain text\n");
  // The euro sign is U+20AC, above 0xFF, so this single character forces the whole text into the
  // wider storage.
  model->replaceCharactersInRangeWithString(hxc::Range(0, 0), "\xE2\x82\xAC");
  EXPECT_TRUE(hxc::isExactly<hxc::UTF32StringStorage>(model->contents().getStorage()));
  EXPECT_EQ(model->contents(), "\xE2\x82\xAC\\section{One}\ncaf\xC3\xA9 plain text\n");
  EXPECT_EQ(model->characterAtIndex(0), U'\u20AC');
  // The é now stands at 18: one euro sign, 14 characters of the first line and "caf" come before
  // it.
  EXPECT_EQ(model->characterAtIndex(18), U'\u00E9');
  // Text that needs more than a byte from the start is held in UTF-32.
  std::string const widePath = folder.path("wide.tex");
  test::writeFile(widePath, "\xE2\x82\xAC 1");
  auto [wide, wideError] = FileDocumentBackend::open(widePath);
  ASSERT_NE(wide, nullptr);
  EXPECT_TRUE(hxc::isExactly<hxc::UTF32StringStorage>(wide->model()->contents().getStorage()));
  EXPECT_EQ(wide->model()->characterAtIndex(0), U'\u20AC');
}

// Bytes that are all ASCII are held one byte a character straight from the bytes when the
// encoding reads ASCII as itself (a 16 MB database was decoded into UTF-8 and copied again); the
// text is what decoding them gives, in every encoding, those that do not read ASCII so included.
TEST_F(DocumentCommonTest, AnASCIIFileIsTheTextItsEncodingReads) {
  // These are 32 bytes, an even count, so they also make 16 whole UTF-16 units. There "@b" (40 62)
  // reads as the one character U+6240 in little-endian order and U+4062 in big-endian order, not
  // as two ASCII characters.
  std::string const ascii = "@book{key,\n  title = {Plain},\n}\n";
  for (hxc::Encoding const encoding : {hxc::Encoding::UTF8, hxc::Encoding::ISOLatin1, hxc::Encoding::MacRoman,
                                       hxc::Encoding::WindowsLatin1, hxc::Encoding::UTF16LE, hxc::Encoding::UTF16BE}) {
    hxc::PlatformEncoding const platform = platformEncodingFromHXCEncoding(encoding).first;
    Settings::sharedSettings()->setExtendedEncoding(platform);
    auto const bytes = std::make_shared<hxc::Data>(ascii.data(), ascii.size());
    // The expected text comes from the general decoder, so any shortcut taken while loading is
    // held to the same answer.
    auto const [expected, ok] = hxc::String::stringFromDataWithPlatformEncoding(bytes, platform);
    ASSERT_TRUE(ok) << static_cast<int>(encoding);
    auto document = FileDocumentBackend::makeUntitled("bib");
    ASSERT_EQ(document->loadFromData(bytes), nullptr) << static_cast<int>(encoding);
    // Loading also normalises the text, so the decoded text has to be normalised before the two
    // are compared.
    EXPECT_EQ(document->model()->contents(), expected.platformUnicodeNormalisation()) << static_cast<int>(encoding);
    if (encoding == hxc::Encoding::UTF8 || encoding == hxc::Encoding::ISOLatin1) {
      EXPECT_EQ(document->model()->contents(), hxc::String(ascii));
      EXPECT_TRUE(hxc::isExactly<hxc::Latin1StringStorage>(document->model()->contents().getStorage()));
    }
  }
}

TEST_F(DocumentCommonTest, ReplacingTheModelKeepsTextAndLocations) {
  auto untitled = FileDocumentBackend::makeUntitled("tex");
  (void)untitled->loadFromData(std::make_shared<hxc::Data>("hello world", 11));
  auto location = std::make_shared<DocumentModelLocation>();
  // Characters 6 to 10 are "world". The location is made on the old model and has to move over to
  // the new one with its range intact.
  location->safeInit(untitled->model(), hxc::Range(6, 5));
  auto const old = untitled->model();
  untitled->setExtensionHint("txt");
  EXPECT_NE(untitled->model(), old);
  EXPECT_EQ(untitled->model()->contents(), "hello world");
  EXPECT_EQ(location->model(), untitled->model());
  EXPECT_EQ(location->modelText(), "world");
  // The replaced model must let go of its document, or code still holding it could reach the
  // document through a model that is no longer its own.
  EXPECT_EQ(old->documentCommon(), nullptr);
}

TEST_F(DocumentCommonTest, ADocumentAndItsModelGoWithTheLastOwner) {
  auto document = FileDocumentBackend::makeUntitled("tex");
  // The document and its model refer to each other. If both links were owning, neither would be
  // freed when the last outside pointer is dropped; weak pointers show this without keeping either
  // alive.
  std::weak_ptr<DocumentCommon> weakDocument = document;
  std::weak_ptr<DocumentModel> weakModel = document->model();
  EXPECT_EQ(document->model()->documentCommon(), document);
  document.reset();
  EXPECT_TRUE(weakDocument.expired());
  EXPECT_TRUE(weakModel.expired());
}

TEST_F(DocumentCommonTest, ReadOnlyDocuments) {
  std::string const path = folder.path("included.tex");
  test::writeFile(path, "\\section{A}");
  auto backend = std::make_shared<UneditableDocumentCommonBackend>();
  // The backend is given its path first, because the document is then built on top of it.
  backend->safeInit(path);
  EXPECT_TRUE(backend->fileStamp().exists);
  auto document = std::make_shared<DocumentCommon>();
  document->safeInit(backend, nullptr, true);
  EXPECT_FALSE(document->viewable());
  EXPECT_NE(std::dynamic_pointer_cast<DocumentModelUneditable>(document->model()), nullptr);
  // A hint switches an untitled document to another kind, but here the model stays uneditable;
  // otherwise a hint could make a read-only file editable.
  document->setExtensionHint("md");
  EXPECT_NE(std::dynamic_pointer_cast<DocumentModelUneditable>(document->model()), nullptr);
  EXPECT_EQ(document->requiresReloadFromDisk(), 0);

  // Unlike the file backend, this one answers later, from the main loop. The callback holds a
  // reference to this local, so the test has to wait for it before the function ends.
  bool closed = false;
  document->closeDocument([&closed](bool done) { closed = done; });
  EXPECT_FALSE(closed); // never from within closeDocument itself
  EXPECT_TRUE(test::runMainLoopUntil([&closed] { return closed; }));

  auto missing = std::make_shared<UneditableDocumentCommonBackend>();
  // A file that is absent does not make the backend's setup fail; it shows only in the stamp.
  missing->safeInit(folder.path("missing.tex"));
  EXPECT_FALSE(missing->fileStamp().exists);
}

TEST_F(DocumentCommonTest, IdentifiersAndRememberedSelection) {
  auto first = FileDocumentBackend::makeUntitled("tex");
  auto second = FileDocumentBackend::makeUntitled("tex");
  // The numbers are consecutive only because no other document is made between these two.
  EXPECT_EQ(second->uniqueDocumentIdentifier(), first->uniqueDocumentIdentifier() + 1);
  EXPECT_EQ(first->lastSelectedRange(), hxc::Range::kNotFound);
  (void)first->loadFromData(std::make_shared<hxc::Data>("0123456789ab", 12));
  struct Case {
    hxc::Range stored;
    hxc::Range answered;
  };
  // The text has 12 characters. (10, 5) would end at 15, past the end, so the answer falls back to
  // (0, 0). (3, 4) ends at 7 and comes back as stored. (0, 5) would fit, yet a range stored from
  // the very start is answered as a bare caret at 0.
  for (Case const& c : {Case{{0, 5}, {0, 0}}, Case{{10, 5}, {0, 0}}, Case{{3, 4}, {3, 4}}}) {
    first->setLastSelectedRange(c.stored);
    EXPECT_EQ(first->lastSelectedRange(), c.answered);
  }
}

TEST_F(DocumentCommonTest, ReloadsGoThroughTheEditorOrTellTheWorkspaces) {
  auto document = FileDocumentBackend::makeUntitled("tex");
  auto workspace = std::make_shared<test::RecordingDocumentWorkspace>();
  auto another = std::make_shared<test::RecordingDocumentWorkspace>();
  document->addWorkspaceController(workspace);
  document->addWorkspaceController(another);
  EXPECT_EQ(workspace->linked, 1);
  (void)document->loadFromData(std::make_shared<hxc::Data>("one", 3));
  // The first load fills an empty document and does not count as an edit from outside; the second
  // replaces text already there, and each linked workspace is told once.
  EXPECT_EQ(workspace->outsideEdits, 0);
  (void)document->loadFromData(std::make_shared<hxc::Data>("two", 3));
  EXPECT_EQ(document->model()->contents(), "two");
  EXPECT_EQ(workspace->outsideEdits, 1);
  EXPECT_EQ(another->outsideEdits, 1);

  auto editor = std::make_shared<test::RecordingDocumentEditor>();
  editor->document = document;
  document->setEditorController(editor);
  (void)document->loadFromData(std::make_shared<hxc::Data>("three", 5));
  EXPECT_EQ(document->model()->contents(), "three");
  EXPECT_EQ(editor->entered, 1);
  EXPECT_EQ(editor->typed, 1);
  // With an editor set, the change is entered through it, and the workspaces are not told a second
  // time: the count stays at 1 from the load before.
  EXPECT_EQ(workspace->outsideEdits, 1);
}

// Regression: a reload after an outside change replaced the whole text through the editor, so
// every place in the text (the caret, bookmarks, the highlighting) was taken back to the start
// and the highlighter went through the whole file again. Only the changed stretch is entered
// now, in one step of undo, and what lies outside it stays where it was.
TEST_F(DocumentCommonTest, AReloadWithAnEditorEntersOnlyWhatChangedInOneStep) {
  std::string text;
  for (int line = 0; line < 500; ++line) {
    text += "Line " + std::to_string(line) + " of the text\n";
  }
  auto document = FileDocumentBackend::makeUntitled("tex");
  (void)document->loadFromData(std::make_shared<hxc::Data>(text.data(), text.size()));
  auto editor = std::make_shared<test::RecordingDocumentEditor>();
  editor->document = document;
  document->setEditorController(editor);
  // The location is put on the last line, far behind the change, where replacing the whole text
  // would disturb it.
  int64_t const last = static_cast<int64_t>(text.rfind("Line 499"));
  auto location = std::make_shared<DocumentModelLocation>();
  location->safeInit(document->model(), hxc::Range(last, 8));

  std::string changed = text;
  changed.replace(changed.find("Line 250 of"), 11, "Line 250 in");
  (void)document->loadFromData(std::make_shared<hxc::Data>(changed.data(), changed.size()));
  EXPECT_EQ(document->model()->contents(), hxc::String(changed));
  EXPECT_EQ(editor->steps, 1);
  EXPECT_EQ(editor->entered, 1);
  EXPECT_EQ(editor->typed, 1);
  EXPECT_EQ(location->range(), hxc::Range(last, 8));
  EXPECT_EQ(location->modelText(), "Line 499");
}

TEST_F(DocumentCommonTest, UndoWithoutEditorReachesTheTypesetControllers) {
  auto document = FileDocumentBackend::makeUntitled("tex");
  (void)document->loadFromData(std::make_shared<hxc::Data>("a\nb\nc", 5));
  auto workspace = std::make_shared<test::RecordingDocumentWorkspace>();
  document->addWorkspaceController(workspace);
  document->performUndo(DocumentCommonUndo{"x\ny\n", hxc::Range(4, 0)});
  ASSERT_EQ(workspace->changes.size(), 1u);
  EXPECT_EQ(workspace->changes[0].type, 9);
  EXPECT_EQ(workspace->changes[0].line, 2);
}

// A project's typesetting keeps saved states per file, named from the root's folder: an edit
// to a chapter in a subfolder must name "chapters/one.tex", not "one.tex".
TEST_F(DocumentCommonTest, EditsWithoutEditorNameTheFileFromTheRootsFolder) {
  std::filesystem::create_directories(folder.path("chapters"));
  test::writeFile(folder.path("main.tex"), "\\input{chapters/one}\n");
  test::writeFile(folder.path("chapters/one.tex"), "a\nb\n");
  // Both files are opened from disk because the reported name is worked out from their two paths.
  auto [root, rootError] = FileDocumentBackend::open(folder.path("main.tex"));
  auto [chapter, chapterError] = FileDocumentBackend::open(folder.path("chapters/one.tex"));
  ASSERT_EQ(rootError, nullptr);
  ASSERT_EQ(chapterError, nullptr);
  auto project = std::make_shared<test::RecordingDocumentWorkspace>();
  project->root = root;
  auto alone = std::make_shared<test::RecordingDocumentWorkspace>();  // no root: the bare name
  chapter->addWorkspaceController(project);
  chapter->addWorkspaceController(alone);
  // Index 2 is just after "a" and its newline, so the line is 1, counted from 0. The one edit goes
  // to both workspaces, each with a name worked out for its own root.
  chapter->performUndo(DocumentCommonUndo{"x", hxc::Range(2, 0)});
  ASSERT_EQ(project->changes.size(), 1u);
  EXPECT_EQ(project->changes[0].name, "chapters/one.tex");
  EXPECT_EQ(project->changes[0].line, 1);
  ASSERT_EQ(alone->changes.size(), 1u);
  EXPECT_EQ(alone->changes[0].name, "one.tex");
}

TEST_F(DocumentCommonTest, WorkspaceListKeepsOrderAndDuplicates) {
  auto document = FileDocumentBackend::makeUntitled("tex");
  auto workspace = std::make_shared<test::RecordingDocumentWorkspace>();
  auto stranger = std::make_shared<test::RecordingDocumentWorkspace>();
  // Removing a workspace that was never added still tells it that it is unlinked.
  document->removeWorkspaceController(stranger);
  EXPECT_EQ(stranger->unlinked, 1);
  document->addWorkspaceController(workspace);
  document->addWorkspaceController(workspace);
  // Two adds make two entries and one removal takes away just one, so the workspace stays linked
  // until each add has been matched. A set would leave none here.
  document->removeWorkspaceController(workspace);
  EXPECT_EQ(document->associatedWorkspaceControllers().size(), 1u);
}

} // namespace
} // namespace zd

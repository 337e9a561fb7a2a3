// The text model: edits, revisions, highlight states, conversions, and the model kinds chosen by
// extension.
#include <gtest/gtest.h>

#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/parser/ParserScope.h"
#include "core/settings/Settings.h"

namespace zd {
namespace {

std::shared_ptr<DocumentModel> makeDocumentModelWithText(hxc::String const& text) {
  auto model = std::make_shared<DocumentModelLatex>();
  model->safeInit();
  model->setContents(text);
  return model;
}

TEST(DocumentModelTest, KeysAreUniqueAndTheModelIsRegistered) {
  auto first = makeDocumentModelWithText("a");
  auto second = makeDocumentModelWithText("b");
  EXPECT_LT(first->modelKey(), second->modelKey());
  EXPECT_EQ(DocumentModelRegistry::globalRegistry().documentModelForKey(first->modelKey()), first);
  uint64_t const key = second->modelKey();
  second.reset();
  // Guards the error stream filling with "could not find key" whenever an outline marker or
  // other location outlives its closed document: the key of a closed model finds nothing
  // quietly; only a key no model ever had is reported.
  testing::internal::CaptureStderr();
  EXPECT_EQ(DocumentModelRegistry::globalRegistry().documentModelForKey(key), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(DocumentModelRegistry::globalRegistry().documentModelForKey(key + 1000000), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("could not find key " + std::to_string(key + 1000000)),
            std::string::npos);
}

TEST(DocumentModelTest, AnEmptyRootScopeSpansTheWholeText) {
  auto model = makeDocumentModelWithText("hello");
  ASSERT_NE(model->rootScope(), nullptr);
  EXPECT_TRUE(model->rootScope()->subscopes().empty());
  EXPECT_EQ(model->rootScope()->location()->range(), hxc::Range(0, 5));
  model->replaceCharactersInRangeWithString(hxc::Range(5, 0), " world");
  EXPECT_EQ(model->rootScope()->location()->range(), hxc::Range(0, 11));
  EXPECT_EQ(model->trackingLocation()->range(), hxc::Range(0, 11));
}

// The line count the live snapshot sends, kept edit by edit, against a count of the whole text
// after every edit: breaks of every kind (LF, CR LF, a lone CR) made, joined and split, a CR at
// the very end (no break of its own yet), edits at both ends and over the whole text.
TEST(DocumentModelTest, TheLineCountFollowsEveryEdit) {
  auto model = makeDocumentModelWithText("one\r\ntwo\rthree\nfour");
  auto whole = [&] { return static_cast<uint64_t>(model->contents().lineForIndex(model->contents().length()) + 1); };
  EXPECT_EQ(model->lineCount(), 4u);
  struct Edit {
    int64_t location; // -1: at the end
    uint64_t length;
    char const* text;
  };
  Edit const edits[] = {
      {4, 0, "x"},       // inside a line
      {3, 1, ""},        // the CR of a CR LF taken: the LF stays a break
      {3, 0, "\r"},      // and put back
      {4, 1, ""},        // the LF of a CR LF taken: a lone CR is a break
      {4, 0, "\n"},      // joined again into one break
      {0, 0, "\n\n"},    // at the start
      {0, 2, ""},
      {-1, 0, "\r"},                 // a CR at the very end
      {-1, 0, "z"},                  // ...which the next character makes a break
      {2, 5, "a\r\nb\rc\n"},          // over breaks, with breaks
      {0, 1000, "no breaks"},        // the whole text
      {9, 0, "\r\n\r\n"},
  };
  for (Edit const& edit : edits) {
    int64_t const length = model->contentsLength();
    int64_t const at = edit.location < 0 ? length : edit.location;
    hxc::Range const range(at, std::min<uint64_t>(edit.length, static_cast<uint64_t>(length - at)));
    model->replaceCharactersInRangeWithString(range, edit.text);
    EXPECT_EQ(model->lineCount(), whole()) << "after putting '" << edit.text << "' at " << range.location;
  }
  model->setContents("a\nb");
  EXPECT_EQ(model->lineCount(), 2u);
}

TEST(DocumentModelTest, EditsMoveTheRevisionAndTheText) {
  auto model = makeDocumentModelWithText("hello world");
  uint64_t const revision = model->contentsRevision();
  model->replaceCharactersInRangeWithString(hxc::Range(0, 5), "goodbye");
  EXPECT_EQ(model->contents(), "goodbye world");
  EXPECT_EQ(model->contentsRevision(), revision + 1);
  EXPECT_EQ(model->substringWithRange(hxc::Range(8, 5)), "world");
  EXPECT_EQ(model->substringFromIndex(8), "world");
  EXPECT_EQ(model->substringToIndex(7), "goodbye");
}

TEST(DocumentModelTest, CharactersAreWholeCodePoints) {
  // U+1D400 (mathematical bold A) must not read as U+D400, nor U+1F600 as U+F600.
  auto model = makeDocumentModelWithText(hxc::String("a\U0001D400b\U0001F600"));
  EXPECT_EQ(model->contentsLength(), 4);
  EXPECT_EQ(model->characterAtIndex(1), U'\U0001D400');
  EXPECT_EQ(model->characterAtIndex(3), U'\U0001F600');
  EXPECT_EQ(model->characterAtIndex(2), U'b');
  EXPECT_EQ(model->characterAtIndex(9), 0u);
}

TEST(DocumentModelTest, NewHighlightStatesTakeThePrecedingSyntaxClass) {
  auto model = makeDocumentModelWithText("abc");
  model->replaceCharactersInRangeWithString(hxc::Range(0, 0), "x");
  auto states = model->debugHighlightState();
  ASSERT_EQ(states.size(), 4u);
  EXPECT_EQ(states[0], kDocumentModelHighlightReset);
  EXPECT_EQ(model->highlightDirtyState(), DocumentModel::kHighlightDirtyWhole);
}

TEST(DocumentModelTest, SetContentsIsNotAnEdit) {
  auto model = makeDocumentModelWithText("0123456789abcdef");
  auto location = std::make_shared<DocumentModelLocation>();
  location->safeInit(model, hxc::Range(10, 5));
  uint64_t const revision = model->contentsRevision();
  model->setContents("short");
  EXPECT_EQ(location->range(), hxc::Range(10, 5));
  EXPECT_EQ(model->contentsRevision(), revision + 1);
  EXPECT_EQ(model->highlightDirtyState(), DocumentModel::kHighlightDirtyWhole);
  EXPECT_EQ(model->debugHighlightState().size(), 5u);
}

TEST(DocumentModelTest, PullFromModelTakesTheRevisionPlusTwo) {
  auto source = makeDocumentModelWithText("x");
  while (source->contentsRevision() < 7) {
    source->replaceCharactersInRangeWithString(hxc::Range(0, 0), "y");
  }
  auto target = std::make_shared<DocumentModelMarkdown>();
  target->safeInit();
  target->pullFromModel(source);
  EXPECT_EQ(target->contentsRevision(), 9u);
  EXPECT_EQ(target->contents(), source->contents());
}

TEST(DocumentModelTest, StandardLineEndings) {
  struct Case {
    char const* before;
    char const* after;
  };
  for (Case const& c : {Case{"a\r\n\r\nb", "a\n\nb"}, Case{"x\r\r\ny", "x\n\ny"}, Case{"plain\ntext", "plain\ntext"}}) {
    auto model = makeDocumentModelWithText(c.before);
    uint64_t const revision = model->contentsRevision();
    model->convertModelToStandardEndings();
    EXPECT_EQ(model->contents(), c.after) << c.before;
    if (std::string(c.before) == c.after) {
      EXPECT_EQ(model->contentsRevision(), revision);
    }
  }
}

TEST(DocumentModelTest, FindReplaceDoesNotRescanInsertedText) {
  auto model = makeDocumentModelWithText("aaa");
  model->findReplace("a", "aa");
  EXPECT_EQ(model->contents(), "aaaaaa");
  model->findReplace("", "x");
  EXPECT_EQ(model->contents(), "aaaaaa");
}

// Guards a plain-text root losing the rest of a line at "%" and failing at "_", "^" and an empty
// line: every character prints as written and an empty line ends a paragraph.
TEST(DocumentModelTest, LatexEscapedContents) {
  auto model = makeDocumentModelWithText("\\n 50% {x} a|b $#&\r\nz_1^2 ~\n\n\r\nnext\tpar\n");
  EXPECT_EQ(model->latexEscapedContents(),
            "\\textbackslash{}n 50\\% \\{x\\} a$\\vert$b \\$\\#\\&\\\\\nz\\_1\\textasciicircum{}2 "
            "\\textasciitilde{}\n\nnext par");
}

TEST(DocumentModelTest, PlatformPlaceholdersAreStrippedAndEncodingFailuresReported) {
  auto settings = Settings::sharedSettings();
  auto model = makeDocumentModelWithText(hxc::String("a\uFFFCb\u00e9"));
  EXPECT_EQ(model->contentsStrippedOfPlatformCharacters(), hxc::String("ab\u00e9"));
  auto [utf8, none] = model->serialisableDataContents();
  ASSERT_NE(utf8, nullptr);
  EXPECT_EQ(utf8->size(), 4u);
  settings->setExtendedEncoding(0x0201); // ISO Latin 1
  model->setContents(hxc::String("\u4e2d"));
  auto [data, error] = model->serialisableDataContents();
  settings->setExtendedEncoding(hxc::kPlatformEncodingUTF8);
  EXPECT_EQ(data, nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->message.hasPrefix("This file contains a character that cannot be encoded"));
}

TEST(DocumentModelTest, ModelKindsByExtension) {
  struct Case {
    char const* extension;
    DocumentModelRecord const* record;
  };
  for (Case const& c : {Case{".TEX", &kDocumentModelRecordLatex()}, Case{"R", &kDocumentModelRecordR()},
                        Case{"r", &kDocumentModelRecordR()}, Case{"Rnw", &kDocumentModelRecordRWovenLatex()},
                        Case{"bib", &kDocumentModelRecordBibtex()}, Case{"md", &kDocumentModelRecordMarkdown()},
                        Case{"txt", &kDocumentModelRecordPlainText()}, Case{"pdf", nullptr}, Case{"", nullptr}}) {
    auto model = DocumentModel::uninitialisedInstanceForExtension(c.extension);
    if (c.record == nullptr) {
      EXPECT_EQ(model, nullptr) << c.extension;
    } else {
      ASSERT_NE(model, nullptr) << c.extension;
      EXPECT_EQ(model->record(), c.record) << c.extension;
    }
  }
  EXPECT_EQ(DocumentModel::guessIncludeTypeFromExtension("bib"), 1);
  EXPECT_EQ(DocumentModel::guessIncludeTypeFromExtension("BIB"), 1);
  EXPECT_EQ(DocumentModel::guessIncludeTypeFromExtension(".bib"), 9);
  EXPECT_EQ(DocumentModel::guessIncludeTypeFromExtension("md"), 0);
  EXPECT_EQ(DocumentModel::guessIncludeTypeFromExtension(""), 9);
  auto const all = DocumentModel::allHandledExtensions();
  EXPECT_EQ(all.count("r"), 1u);
  EXPECT_EQ(all.count("R"), 1u);
  EXPECT_EQ(all.count("png"), 0u);
  EXPECT_EQ(kAllDocumentModelRecords().size(), 7u);
  EXPECT_TRUE(kDocumentModelRecordUneditable().extensions.empty());
}

TEST(DocumentModelTest, ModelWithoutDocumentHasNoNameOrPath) {
  auto model = makeDocumentModelWithText("x");
  EXPECT_EQ(model->fileDisplayName(), "");
  EXPECT_EQ(model->modelPath(), "");
}

} // namespace
} // namespace zd

namespace zd {
namespace {

TEST(DocumentModelLinePlacementTest, PointInsideTheLine) {
  auto model = std::make_shared<DocumentModelLatex>();
  model->safeInit();
  model->setContents("first line\nxxabcdefyy\n\nxxxdefyyyabcdef\nSay Hello world\n");
  struct Case {
    int64_t line;
    char const* leading;
    char const* trailing;
    bool exact;
    hxc::Range range;
  };
  for (Case const& c : {Case{1, "abc", "def", true, {16, 0}},
                        Case{1, "?!", "def", false, {11, 11}},
                        Case{2, "abc", "def", false, {22, 1}},
                        Case{3, "abc", "def", true, {26, 0}},
                        Case{4, "Hello", "World", true, {48, 0}}}) {
    auto [location, exact] = model->locationForLineLeadingStringTrailingString(c.line, c.leading, c.trailing);
    ASSERT_NE(location, nullptr) << c.line;
    EXPECT_EQ(exact, c.exact) << c.line << " " << c.leading;
    EXPECT_EQ(location->range(), c.range) << c.line << " " << c.leading << " got " << location->range().location;
  }
  auto [none, exact] = model->locationForLineLeadingStringTrailingString(40, "a", "b");
  EXPECT_EQ(none, nullptr);
  EXPECT_FALSE(exact);
}

} // namespace
} // namespace zd

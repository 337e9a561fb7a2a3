// A document with an encoding of its own (one the user accepted for a file that did not decode):
// it loads, saves and compares with the disk in that encoding, whatever the user's setting says.
#include <gtest/gtest.h>

#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/settings/Settings.h"
#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

constexpr hxc::PlatformEncoding kOwnEncodingLatin1 = 0x0201;

TEST(DocumentOwnEncoding, LoadsSavesAndComparesInItsOwnEncoding) {
  test::ScratchFolder folder;
  Settings::sharedSettings()->setExtendedEncoding(hxc::kPlatformEncodingUTF8);
  std::string const path = folder.path("latin.tex");
  test::writeFile(path, "caf\xE9");

  auto const [refused, error] = FileDocumentBackend::open(hxc::String(path));
  EXPECT_EQ(refused, nullptr);
  ASSERT_NE(error, nullptr);

  auto const [document, none] = FileDocumentBackend::open(hxc::String(path), nullptr, nullptr, kOwnEncodingLatin1);
  ASSERT_EQ(none, nullptr);
  EXPECT_EQ(document->encoding(), kOwnEncodingLatin1);
  EXPECT_EQ(document->model()->contents(), hxc::String("caf\u00e9"));
  EXPECT_EQ(document->requiresReloadFromDisk(), 0);

  auto const backend = std::dynamic_pointer_cast<FileDocumentBackend>(document->backend());
  backend->editText(hxc::Range(4, 0), "!");
  ASSERT_EQ(backend->save(), nullptr);
  EXPECT_EQ(test::readFile(path), "caf\xE9!");
  // The user's setting is untouched, and other documents still follow it.
  EXPECT_EQ(Settings::sharedSettings()->extendedEncoding(), hxc::kPlatformEncodingUTF8);
  auto const untitled = FileDocumentBackend::makeUntitled("tex");
  EXPECT_EQ(untitled->encoding(), hxc::kPlatformEncodingUTF8);
}

} // namespace
} // namespace zd

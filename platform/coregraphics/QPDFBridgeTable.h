// hxt::coregraphics::qpdf::BridgeTable: the functions of the bridge to libqpdf (QPDFBridge.h)
// as the module that holds them (libzendri-qpdf.so, from platform/qpdf/) hands them over.
// Private to platform/coregraphics/ and platform/qpdf/.
//
// libqpdf is not linked into the programs: with the TLS library it brings (GnuTLS, p11-kit,
// nettle, GMP, libtasn1, libidn2, libunistring) its mapping, relocation and start-up cost every
// process 4.5 MB, though most runs include no PDF. The bridge's functions in the programs
// (QPDFLibrary.cpp) load the module, which links libqpdf, the first time one needs it, and pass
// each call on through this table. The module is built with hidden symbols: inside it every
// call of the bridge goes to its own definitions, never to the programs' forwarding ones.
#pragma once

#include "platform/coregraphics/QPDFBridge.h"

namespace hxt::coregraphics::qpdf {

// Raised whenever the table's layout or the meaning of an entry changes, so that a module of
// another build is refused rather than called wrongly.
inline constexpr int32_t kBridgeTableVersion = 1;

struct BridgeTable {
  int32_t version = kBridgeTableVersion;
  Object::Kind (*kind)(Object const&);
  bool (*isOperator)(Object const&);
  std::optional<int64_t> (*integerValue)(Object const&);
  std::optional<double> (*numberValue)(Object const&);
  std::optional<bool> (*booleanValue)(Object const&);
  std::optional<std::string> (*name)(Object const&);
  std::optional<std::string> (*stringBytes)(Object const&);
  std::optional<std::string> (*stringUTF8)(Object const&);
  std::string (*operatorName)(Object const&);
  Object (*valueForKey)(Object const&, std::string const&);
  std::vector<std::string> (*keys)(Object const&);
  size_t (*count)(Object const&);
  Object (*at)(Object const&, size_t);
  std::optional<std::string> (*streamData)(Object const&);
  std::optional<std::array<double, 4>> (*rectangle)(Object const&);
  std::optional<std::pair<int32_t, int32_t>> (*objectKey)(Object const&);
  bool (*isSameObject)(Object const&, Object const&);
  Object (*inheritedPageAttribute)(Object const&, std::string const&);
  std::string (*parsePageContents)(Object const&, std::function<void(Object const&)> const&,
                                   std::function<bool(std::string const&)> const&);
  bool (*pageContentLongerThan)(Object const&, size_t);
  std::string (*copyPage)(Object const&, std::function<bool(std::pair<int32_t, int32_t>)> const&, CopiedPage&);
  std::string (*pageTreeFault)(char const*, size_t);
  std::vector<PageGeometry> (*readPageGeometry)(char const*, size_t, std::string*);
  std::string (*mergeCairoPages)(std::string const&, std::string const&, std::vector<std::pair<int32_t, int32_t>> const&,
                                 ToUnicodeMapRewriter const&, PDFOutputSink const&);
  std::pair<std::shared_ptr<Document>, std::string> (*openDocument)(char const*, size_t, std::string const&);
  std::vector<Object> const& (*documentPages)(Document const&);
  Object (*documentCatalog)(Document const&);
};

} // namespace hxt::coregraphics::qpdf

// The module's one exported symbol: its table, which lives as long as the process.
extern "C" hxt::coregraphics::qpdf::BridgeTable const* zendri_qpdf_bridge_table();

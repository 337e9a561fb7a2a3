// The DVI and PostScript converters that follow a LaTeX run writing DVI: zd::DviPdfOperation
// (dvipdfm), zd::DviPdfmxOperation (dvipdfmx), zd::DviPsOperation (dvips) and
// zd::PsPdfOperation (Ghostscript's ps2pdf). They run in the project folder, their standard
// error goes into the step's log, and with the hidden intermediate folder they read and write
// inside it; the DVI converters look for figures there too, after the project folder (an EPS
// figure that the document writes in its first pass lands there).
//
// Threads: the job's thread.
#pragma once

#include "core/texdist/TexFamilyOperation.h"

namespace zd {

class DviPdfOperation : public TexFamilyOperation {
public:
  void safeInit(std::shared_ptr<LocalTypesetJob> const& job) override;
  [[nodiscard]] std::vector<hxc::String> arguments() override;
  void additionalEnvironmentSetup(Environment& environment) override;
};

class DviPdfmxOperation : public DviPdfOperation {
public:
  void safeInit(std::shared_ptr<LocalTypesetJob> const& job) override;
};

class DviPsOperation : public TexFamilyOperation {
public:
  void safeInit(std::shared_ptr<LocalTypesetJob> const& job) override;
  [[nodiscard]] std::vector<hxc::String> arguments() override;
  [[nodiscard]] hxc::String taskDirectory() const override;
  [[nodiscard]] virtual hxc::String outputFileExtension() const { return hxc::String("ps"); }
  void additionalEnvironmentSetup(Environment& environment) override;
};

// TEXPICTS for a DVI converter of the job: the project folder, then the job's output folder when
// it is another, then what the variable held (or the distribution's own path). Unchanged when the
// folders are the same, or the output folder's path cannot stand in a search path (a ":").
void addOutputFolderToFigurePath(LocalTypesetJob const& job, Environment& environment);

class PsPdfOperation : public TexFamilyOperation {
public:
  void safeInit(std::shared_ptr<LocalTypesetJob> const& job) override;
  [[nodiscard]] std::vector<hxc::String> arguments() override;
  [[nodiscard]] hxc::String launchPathOverride() const override { return hxc::String(); }
};

} // namespace zd

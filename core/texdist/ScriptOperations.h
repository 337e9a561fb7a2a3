// The external steps outside the LaTeX pattern:
//   zd::CustomTypesetOperation         a build script run with /bin/bash in place of the chain;
//   zd::ConTeXtOperation               a ConTeXt document through the distribution's texexec;
//   zd::UnweaveOperationForRWovenLatex R weaving (knitr or Sweave) before the LaTeX chain.
//
// A build script is code: the local script beside the root file comes with the project, so it
// runs only with the run's consent for that project, the script's hash as the user allowed it
// (asked for by the typeset controller, which hands the hash to the run); a script changed since
// then needs a new consent. A global script is one the user keeps in their own library and chose
// for the project by name: choosing it is the consent. R gets the woven file's name as data
// ("Rscript -e 'knitr::knit(commandArgs(TRUE)[1])' name"), never inside the R expression, where
// a quote in the name would inject code. Scripts and R fail on any status other than 0, with
// their standard error in the step's log.
//
// A build script, ConTeXt and R write beside the root file as well as in the output folder, so
// their sandbox lets them write in the project's folder.
//
// Threads: the job's thread.
#pragma once

#include <set>

#include "common/core/String.h"
#include "core/texdist/ExternalTypesetOperation.h"
#include "core/texdist/TexFamilyOperation.h"

namespace zd {

class CustomTypesetOperation : public ExternalTypesetOperation {
public:
  void safeInit(std::shared_ptr<LocalTypesetJob> const& job) override;
  [[nodiscard]] hxc::String summary() const override { return hxc::String("ZDCustomTypesetOperation"); }
  void typeset() override;
  [[nodiscard]] Environment environmentDictionary() override;
  [[nodiscard]] std::vector<hxc::String> sandboxWritableFolders() const override;
  [[nodiscard]] bool bringsBackOnlyItsResults() const override { return false; }
  // A global script lives in the user's own library, in a hidden folder of the home.
  [[nodiscard]] std::vector<hxc::String> sandboxReadableFolders() const override;
};

class ConTeXtOperation : public TexFamilyOperation {
public:
  void safeInit(std::shared_ptr<LocalTypesetJob> const& job) override;
  [[nodiscard]] std::set<hxc::String> intermediatePaths() override;
  [[nodiscard]] std::vector<hxc::String> arguments() override;
  [[nodiscard]] std::vector<hxc::String> sandboxWritableFolders() const override;
};

class UnweaveOperationForRWovenLatex : public ExternalTypesetOperation {
public:
  // The help centre's article on R documents (Help > Zendri Help), named in the log.
  static constexpr char const* kHelpArticle = "the article \"R, Sweave and knitr\" (zendri-help:r-sweave-knitr)";

  void safeInit(std::shared_ptr<LocalTypesetJob> const& job) override;
  [[nodiscard]] hxc::String summary() const override;
  void typeset() override;
  [[nodiscard]] std::set<hxc::String> intermediatePaths() override;
  [[nodiscard]] std::vector<hxc::String> sandboxWritableFolders() const override;
  [[nodiscard]] bool bringsBackOnlyItsResults() const override { return false; }

  struct Command {
    hxc::String executable;
    std::vector<hxc::String> arguments;
  };
  // The command that weaves the file with the flavour (2 knitr, otherwise Sweave): Rscript
  // beside R when there is one, else R itself with the name after "--args".
  [[nodiscard]] static Command weaveCommand(hxc::String const& rPath, hxc::String const& fileName, WovenRFlavour flavour);
};

} // namespace zd

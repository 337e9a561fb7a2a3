// The external steps outside the LaTeX pattern:
//   zd::CustomTypesetOperation         a build script run with /bin/bash in place of the chain;
//   zd::ConTeXtOperation               a ConTeXt document through the distribution's texexec;
//   zd::UnweaveOperationForRWovenLatex R weaving (knitr or Sweave) before the LaTeX chain.
//
// A build script is code that comes with a project (the local script beside the root file) or
// from the user's library: it runs only after the user has allowed that script for that project
// (zd::BuildScriptConsent, asked for by the typeset controller); a script changed since then
// needs a new consent. R gets the woven file's name as data ("Rscript -e
// 'knitr::knit(commandArgs(TRUE)[1])' name"), never inside the R expression, where a quote in the
// name would inject code. Scripts and R fail on any status other than 0, with their standard
// error in the step's log.
//
// Threads: the job's thread.
#pragma once

#include <set>

#include "common/core/String.h"
#include "core/texdist/ExternalTypesetOperation.h"
#include "core/texdist/TexFamilyOperation.h"

namespace hxc {
class UserDefaults;
}

namespace zd {

// The user's per-project permission to run a build script, kept in the user defaults as the
// script's SHA-512 digest under the project's root file and the script's path.
class BuildScriptConsent {
public:
  [[nodiscard]] static bool isGranted(hxc::UserDefaults& defaults, hxc::String const& rootFilePath,
                                      hxc::String const& scriptPath);
  // False when the script cannot be read.
  static bool grant(hxc::UserDefaults& defaults, hxc::String const& rootFilePath, hxc::String const& scriptPath);
  static void revoke(hxc::UserDefaults& defaults, hxc::String const& rootFilePath, hxc::String const& scriptPath);
  [[nodiscard]] static hxc::String defaultsKey(hxc::String const& rootFilePath, hxc::String const& scriptPath);
};

class CustomTypesetOperation : public ExternalTypesetOperation {
public:
  void safeInit(std::shared_ptr<LocalTypesetJob> const& job) override;
  [[nodiscard]] hxc::String summary() const override { return hxc::String("ZDCustomTypesetOperation"); }
  void typeset() override;
  [[nodiscard]] Environment environmentDictionary() override;
  // The store the consent is read from (the standard one unless a test sets another).
  void setConsentDefaults(hxc::UserDefaults* defaults) { _consentDefaults = defaults; }

private:
  hxc::UserDefaults* _consentDefaults = nullptr;
};

class ConTeXtOperation : public TexFamilyOperation {
public:
  void safeInit(std::shared_ptr<LocalTypesetJob> const& job) override;
  [[nodiscard]] std::set<hxc::String> intermediatePaths() override;
  [[nodiscard]] std::vector<hxc::String> arguments() override;
};

class UnweaveOperationForRWovenLatex : public ExternalTypesetOperation {
public:
  // The help centre's article on R documents (Help > Zendri Help), named in the log.
  static constexpr char const* kHelpArticle = "the article \"R, Sweave and knitr\" (zendri-help:r-sweave-knitr)";

  void safeInit(std::shared_ptr<LocalTypesetJob> const& job) override;
  [[nodiscard]] hxc::String summary() const override;
  void typeset() override;
  [[nodiscard]] std::set<hxc::String> intermediatePaths() override;

  struct Command {
    hxc::String executable;
    std::vector<hxc::String> arguments;
  };
  // The command that weaves the file with the flavour (2 knitr, otherwise Sweave): Rscript
  // beside R when there is one, else R itself with the name after "--args".
  [[nodiscard]] static Command weaveCommand(hxc::String const& rPath, hxc::String const& fileName, WovenRFlavour flavour);
};

} // namespace zd

// zd::TexliveTypesetter: the typesetter of machines with an installed TeX distribution. It
// builds each local job's chain of external steps: a build script alone, or R weaving, the base
// chain of engine, bibliography and index steps (made by this typesetter's factory), and the
// DVI or PostScript converters the engine asks for.
//
// Stateless; any thread. registerAsPlatformTypesetter makes it the platform typesetter of a
// process outside the sandbox; inside it (Flatpak) the platform typesetter is the base one.
#pragma once

#include "core/typeset/Typesetter.h"

namespace zd {

class TexliveTypesetter : public Typesetter {
public:
  // Installs the factory that makes the platform typesetter a TexliveTypesetter, unless the
  // process runs in the sandbox when the platform typesetter is first asked for.
  static void registerAsPlatformTypesetter();

  [[nodiscard]] Operations operationsForJob(std::shared_ptr<LocalTypesetJob> const& job) override;
  [[nodiscard]] std::shared_ptr<TypesetOperation> operationForToolWithJobBibliographyRunIndexerRun(
      TexTool tool, std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<BibliographyRun> const& bibliographyRun,
      std::shared_ptr<IndexerRun> const& indexerRun) override;
  [[nodiscard]] bool typesetterSupportsTexlive() const override { return true; }
  [[nodiscard]] bool shellEscapePresentsSecurityRisk() const override { return true; }
  // Leaves the configuration as it is: every engine, woven R, the hidden folder, shell escape
  // and ConTeXt can run here.
  void fixTypesetConfigurationForPlatformAndLocation(std::shared_ptr<TypesetConfig> const& config) override;
};

} // namespace zd

#pragma once
// The range creator without widgets: one template PFO, owned by the dialog, made into a
// series of PFOs whose local, remote and extra-destination ports count up from the
// template's. Loop thread only.

#include <functional>

#include "base/text_catalog.h"
#include "config/settings.h"
#include "engine/engine_state.h"
#include "ui/user_prompts.h"

namespace qf {

class RangeCreatorDlg {
  public:
    static constexpr int32_t kMinCount = 1;
    static constexpr int32_t kMaxCount = 256;
    // Adds the PFOs of the records in a text; answers how many were added.
    using Paste = std::function<int(TextView records)>;

    // The template is read from the settings record's last one; without one it is a new PFO.
    RangeCreatorDlg(EngineState& engine, Settings& settings, const TextCatalog& texts,
                    UserPrompts& prompts, Paste paste);

    PFO& Template() { return *template_; }
    const PFOPtr& TemplatePFO() const { return template_; }
    // False until the template has been configured once.
    bool Configured() const { return configured_; }
    // The options dialog changed the template.
    void TemplateConfigured() { configured_ = true; }
    Text TemplateText() const;

    int32_t Count() const { return count_; }
    void SetCount(int32_t count);
    // "first -- last" of the local and the remote ports.
    Text LocalRange() const;
    Text RemoteRange() const;

    // Creates the PFOs and tells the user how it went; the number added. Ports beyond 65535
    // end the series early. The template keeps its ports.
    int CreatePFOs();
    // Close: the count and the template are remembered for the next time.
    void Close();

  private:
    EngineState& engine_;
    Settings& settings_;
    const TextCatalog& texts_;
    UserPrompts& prompts_;
    Paste paste_;
    PFOPtr template_;
    int32_t count_;
    bool configured_;
};

}  // namespace qf

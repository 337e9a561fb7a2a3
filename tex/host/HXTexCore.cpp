// hxt::HXTexCore: the core's construction, its state blocks and the parameter look-ups by name.
// The procedures live in the topic sources named after their declaration fragments.
//
// Threads: construction and initStateBlocks on the creating thread; the look-ups on the run
// thread (or before any run).
#include "tex/host/HXTexCore.h"

#include "tex/host/TexMutableState.h"

namespace hxt {

HXTexCore::HXTexCore() = default;
HXTexCore::~HXTexCore() = default;

std::shared_ptr<hxc::BaseError<>> HXTexCore::initStateBlocks(bool unicodeMode) {
  _unicodeMode = unicodeMode;
  // Both blocks are made once per engine, zero-filled without being written.
  _initexState = InitexMutableState::create();
  auto state = TexMutableState::create();
  std::weak_ptr<HXTexCore> weakCore = weak_from_this();
  auto error = state->safeInit([weakCore](hxc::String const& text) {
    if (auto core = weakCore.lock()) {
      core->stringPoolExhausted(text);
    }
  });
  if (error) {
    return error;
  }
  _state = std::move(state);
  _bulk = &_state->bulk;
  _hashExtension = _state->hashExtension.get();
  _mem = &_state->mem;
  _memWords = _mem->fixedBase();
  return nullptr;
}

int32_t* HXTexCore::dimensionNamed(hxc::String const& name) {
  auto found = _dimensionCodes.find(name);
  if (found == _dimensionCodes.end() || !_bulk) {
    return nullptr;
  }
  return &_bulk->eqtb[dimen_base + found->second].sc;
}

int32_t* HXTexCore::integerParameterNamed(hxc::String const& name) {
  auto found = _integerParameterCodes.find(name);
  if (found == _integerParameterCodes.end() || !_bulk) {
    return nullptr;
  }
  return &_bulk->eqtb[int_base + found->second].cint;
}

} // namespace hxt

/*
 * Holds what one tab shows, an editor state and a PDF view state, with back and forward stacks for
 * each, and turns all six to and from JSON. The setters and the adders of editor states end in one
 * announcement, which calls the mutation handler and then notifies the observable; removing or
 * clearing history is silent. In each editor stack the newest entry is at the back. safeInit comes
 * first, since it creates the observable that every announcement uses.
 */
#include "core/workspace/WorkspaceTabState.h"

#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/settings/LocalisationManager.h"

namespace zd {

// Resets all states and history and makes a new observable, so whoever watched the earlier one is
// not carried over; the mutation handler stays as it was.
void WorkspaceTabState::safeInit() {
  _currentEditorState = TabEditorState(0.0, nullptr);
  _forwardEditorStates.clear();
  _backwardEditorStates.clear();
  _forwardPDFStates.clear();
  _backwardPDFStates.clear();
  _observable = std::make_shared<hxc::BaseObservable<>>();
  _currentPDFState = TabPDFViewState();
}

void WorkspaceTabState::_announceChange() {
  // The handler is optional and an empty std::function throws when called, hence the test.
  if (_mutationHandler) {
    _mutationHandler();
  }
  _observable->notify();
}

void WorkspaceTabState::setCurrentEditorState(TabEditorState const& state) {
  _currentEditorState = state;
  _announceChange();
}

void WorkspaceTabState::setCurrentPDFState(TabPDFViewState const& state) {
  _currentPDFState = state;
  _announceChange();
}

// Pushes the state unless it equals the newest entry: adding A, A, B to an empty stack leaves A,
// B, while A, B, A keeps all three. The announcement goes out even when nothing was pushed.
void WorkspaceTabState::_safelyAdd(std::vector<TabEditorState>& stack, TabEditorState const& state) {
  if (stack.empty() || !(stack.back() == state)) {
    stack.push_back(state);
  }
  trimLocationStacks();
  _announceChange();
}

void WorkspaceTabState::safelyAddBackEditorState(TabEditorState const& state) {
  _safelyAdd(_backwardEditorStates, state);
}

void WorkspaceTabState::safelyAddForwardEditorState(TabEditorState const& state) {
  _safelyAdd(_forwardEditorStates, state);
}

void WorkspaceTabState::removeLastBackwardEditorState() {
  // pop_back on an empty vector is undefined behaviour, so an empty history is left as it is.
  if (!_backwardEditorStates.empty()) {
    _backwardEditorStates.pop_back();
  }
}

void WorkspaceTabState::removeLastForwardEditorState() {
  if (!_forwardEditorStates.empty()) {
    _forwardEditorStates.pop_back();
  }
}

void WorkspaceTabState::clearForwardEditorStateStack() { _forwardEditorStates.clear(); }

// Bounds the two editor stacks only; the PDF stacks are not touched.
void WorkspaceTabState::trimLocationStacks() {
  for (auto* stack : {&_backwardEditorStates, &_forwardEditorStates}) {
    if (stack->size() > kMaximumStackDepth) {
      // Drops the oldest entries from the front: a stack 3 over the maximum loses its first 3 and
      // keeps the newest in order.
      stack->erase(stack->begin(), stack->begin() + static_cast<std::ptrdiff_t>(stack->size() - kMaximumStackDepth));
    }
  }
}

// The copy gets its own observable from safeInit and no mutation handler, so changes to it are not
// announced to the listeners of this tab.
std::shared_ptr<WorkspaceTabState> WorkspaceTabState::copy() const {
  auto result = std::make_shared<WorkspaceTabState>();
  result->safeInit();
  result->_currentEditorState = _currentEditorState;
  result->_forwardEditorStates = _forwardEditorStates;
  result->_backwardEditorStates = _backwardEditorStates;
  result->_currentPDFState = _currentPDFState;
  result->_forwardPDFStates = _forwardPDFStates;
  result->_backwardPDFStates = _backwardPDFStates;
  return result;
}

// Empty without a location or model; a model without a path gets the localised new-tab text in
// parentheses, and any other the last part of its path, "main.tex" for "/a/main.tex".
hxc::String WorkspaceTabState::tabTitle() {
  auto const& location = _currentEditorState.location;
  if (!location) {
    return hxc::String();
  }
  auto const model = location->model();
  if (!model) {
    return hxc::String();
  }
  auto const path = model->modelPath();
  if (path.length() == 0) {
    return hxc::String("(") + GLM()->newTab() + hxc::String(")");
  }
  return path.lastPathComponent();
}

// Gives the whole path where the title gives its last part; a model without a path has an empty
// tooltip, not the placeholder.
hxc::String WorkspaceTabState::tabTooltip() {
  auto const& location = _currentEditorState.location;
  if (!location) {
    return hxc::String();
  }
  auto const model = location->model();
  return model ? model->modelPath() : hxc::String();
}

void WorkspaceTabState::setMutationHandler(std::function<void()> handler) {
  _mutationHandler = std::move(handler);
}

namespace {

template <typename Record>
std::shared_ptr<hxc::JSONArray> workspaceTabStateArrayOf(std::vector<Record> const& records) {
  auto array = std::make_shared<hxc::JSONArray>();
  // Each record is taken by value, so that a jsonRepresentation that is not const can be called
  // although the vector is const.
  for (auto record : records) {
    array->elements.push_back(record.jsonRepresentation());
  }
  return array;
}

// Reads the array under key into the vector; field only names the member in error messages. A
// missing or non-array value is an error, an empty array gives an empty stack.
template <typename Record>
std::shared_ptr<hxc::BaseError<>> workspaceTabStateReadArray(std::shared_ptr<hxc::JSONObject> const& json,
                                                             char const* key, char const* field,
                                                             std::vector<Record>& into) {
  hxc::String const prefix = "WorkspaceTabState::autogenInitWithJSONRepresentation: ";
  std::shared_ptr<hxc::BaseError<>> error;
  auto const value = hxc::JSONSerialisable::objectForKey(json, key, error);
  if (error) {
    return hxc::makeError(prefix + "did not find field when deserialising " + field);
  }
  if (!value || value->type() != hxc::JSONObject::Type::Array) {
    return hxc::makeError(prefix + "did not find array for " + field);
  }
  into.clear();
  for (auto const& element : static_cast<hxc::JSONArray const&>(*value).elements) {
    Record record;
    if (auto const cause = record.initWithJSONRepresentation(element)) {
      // Stops at the first bad element and keeps its error as the cause; the records read before
      // it stay in the vector.
      return hxc::makeError(prefix + "failed to deserialise array instance " + field, cause);
    }
    into.push_back(record);
  }
  return nullptr;
}

template <typename Record>
std::shared_ptr<hxc::BaseError<>> workspaceTabStateReadRecord(std::shared_ptr<hxc::JSONObject> const& json,
                                                              char const* key, char const* field,
                                                              Record& into) {
  hxc::String const prefix = "WorkspaceTabState::autogenInitWithJSONRepresentation: ";
  std::shared_ptr<hxc::BaseError<>> error;
  auto const value = hxc::JSONSerialisable::objectForKey(json, key, error);
  if (error) {
    return hxc::makeError(prefix + "did not find field when deserialising " + field);
  }
  // The value's type is not checked here as it is for arrays: the record's own reader decides what
  // it accepts.
  if (auto const cause = into.initWithJSONRepresentation(value)) {
    return hxc::makeError(prefix + "failed to deserialise " + field, cause);
  }
  return nullptr;
}

} // namespace

// The keys must match those in initWithJSONRepresentation letter for letter, since a key that
// cannot be found there fails the whole load.
std::shared_ptr<hxc::JSONObject> WorkspaceTabState::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  dictionary->members["current_editor_state"] = _currentEditorState.jsonRepresentation();
  dictionary->members["forward_editor_states"] = workspaceTabStateArrayOf(_forwardEditorStates);
  dictionary->members["backward_editor_states"] = workspaceTabStateArrayOf(_backwardEditorStates);
  dictionary->members["current_p_d_f_state"] = _currentPDFState.jsonRepresentation();
  dictionary->members["forward_p_d_f_states"] = workspaceTabStateArrayOf(_forwardPDFStates);
  dictionary->members["backward_p_d_f_states"] = workspaceTabStateArrayOf(_backwardPDFStates);
  return dictionary;
}

// Resets first, then reads the six members in turn and returns the first error, or null on
// success. After a failure the members already read keep their loaded values and the later ones
// their reset state. Nothing is announced, and long editor stacks are trimmed only at the next
// add.
std::shared_ptr<hxc::BaseError<>> WorkspaceTabState::initWithJSONRepresentation(
    std::shared_ptr<hxc::JSONObject> const& json) {
  safeInit();
  if (!json || json->type() != hxc::JSONObject::Type::Dictionary) {
    return hxc::makeError("WorkspaceTabState::autogenInitWithJSONRepresentation: required dictionary");
  }
  if (auto e = workspaceTabStateReadRecord(json, "current_editor_state", "currentEditorState", _currentEditorState)) {
    return e;
  }
  if (auto e = workspaceTabStateReadArray(json, "forward_editor_states", "forwardEditorStates", _forwardEditorStates)) {
    return e;
  }
  if (auto e = workspaceTabStateReadArray(json, "backward_editor_states", "backwardEditorStates", _backwardEditorStates)) {
    return e;
  }
  if (auto e = workspaceTabStateReadRecord(json, "current_p_d_f_state", "currentPDFState", _currentPDFState)) {
    return e;
  }
  if (auto e = workspaceTabStateReadArray(json, "forward_p_d_f_states", "forwardPDFStates", _forwardPDFStates)) {
    return e;
  }
  return workspaceTabStateReadArray(json, "backward_p_d_f_states", "backwardPDFStates", _backwardPDFStates);
}

} // namespace zd

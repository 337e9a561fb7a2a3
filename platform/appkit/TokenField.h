// zdui::appkit::TokenField: a field whose value is a list of tokens, each drawn as a rounded
// chip with a remove button, and an editor at the end where the user types the next ones.
// Typing one of the tokenizing characters, Return or leaving the field turns the typed text into
// tokens (split at those characters; the factory decides what each piece becomes, or refuses
// it); Backspace in an empty editor removes the last token. Every change the user makes ends in
// one call of the commit handler. A token the style answers "plain" for is drawn as plain text
// (a folder that does not exist, say), the others as chips.
//
// Setting the tokens from code runs no handler and leaves the text being typed alone.
//
// Threads: the main thread.
#pragma once

#include <QFrame>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QToolButton;
class QLabel;

namespace zdui::appkit {

class TokenField : public QFrame {
public:
  // What a typed piece becomes: its token text, or nothing to drop it.
  using Factory = std::function<std::optional<QString>(QString const& typed)>;
  using Style = std::function<bool(QString const& token)>;

  explicit TokenField(QWidget* parent = nullptr);
  ~TokenField() override;

  void setTokenizingCharacters(QString const& characters) { _tokenizing = characters; }
  [[nodiscard]] QString tokenizingCharacters() const { return _tokenizing; }
  // Default: the trimmed piece, none when blank.
  void setFactory(Factory factory) { _factory = std::move(factory); }
  // Default: every token is a chip.
  void setPlainStyle(Style plain);
  void setCommitHandler(std::function<void()> handler) { _commit = std::move(handler); }

  [[nodiscard]] QStringList tokens() const { return _tokens; }
  void setTokens(QStringList const& tokens);
  // The tokens joined by the separator.
  [[nodiscard]] QString joinedTokens(QString const& separator) const { return _tokens.join(separator); }

  // Shown in the editor while the field holds no token.
  void setPlaceholderText(QString const& text);

  [[nodiscard]] QLineEdit* editor() const { return _editor; }
  // The remove button of the token at the index (tests, accessibility); null outside the list.
  [[nodiscard]] QToolButton* removeButtonOfToken(int index) const;
  // Whether the token at the index is drawn as plain text.
  [[nodiscard]] bool tokenIsDrawnPlain(int index) const;

  // Turns the typed text into tokens now; true when the tokens changed.
  bool commitTypedText();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  [[nodiscard]] QSize sizeHint() const override;

private:
  struct Chip {
    QWidget* frame = nullptr;
    QLabel* label = nullptr;
    QToolButton* remove = nullptr;
    bool plain = false;
  };
  void _rebuildChips();
  void _layoutChips();
  void _removeToken(int index);
  void _userChanged();
  // Splits the text at the tokenizing characters and appends what the factory makes of each
  // piece; true when anything was appended.
  bool _appendPieces(QString const& text);

  QString _tokenizing = QStringLiteral(",");
  Factory _factory;
  Style _plain;
  std::function<void()> _commit;
  QStringList _tokens;
  QString _placeholder;
  std::vector<Chip> _chips;
  QLineEdit* _editor;
};

} // namespace zdui::appkit

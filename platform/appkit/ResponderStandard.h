// zdui::appkit standard responders: what Qt's own widgets answer in the responder chain, as the
// platform's text and window classes do.
//
// Text fields and text views (QLineEdit, QPlainTextEdit, QTextEdit) answer "undo:", "redo:",
// "cut:", "copy:", "paste:", "selectAll:" and "delete:" on themselves, each enabled only when it
// can act (something to undo or redo, a selection to cut, copy or delete, a writable field and
// text on the clipboard to paste, text to select); a password field copies and cuts nothing. A
// text widget that takes part on its own terms (it derives from Responder, or has a responder
// registered for it) gets none: it edits through its own storage.
// Windows answer "performClose:", "performMiniaturize:", "performZoom:" and "toggleFullScreen:":
// an application window (zdui::appkit::Window) as its style mask allows (closable,
// miniaturisable, resizable; full screen only when it allows full screen), any other top-level
// widget as its kind allows (a plain window everything but full screen, a dialog only closing).
//
// Threads: the main thread. Ownership: the chain keeps each made responder with its widget; a
// responder holds its widget weakly and answers nothing once it is gone.
#pragma once

#include <memory>

class QWidget;

namespace zdui::appkit {

class Responder;

// The standard responder of a text field or text view, else null.
[[nodiscard]] std::shared_ptr<Responder> makeStandardTextResponder(QWidget* widget);
// The standard responder of a top-level widget, else null.
[[nodiscard]] std::shared_ptr<Responder> makeStandardWindowResponder(QWidget* widget);

} // namespace zdui::appkit

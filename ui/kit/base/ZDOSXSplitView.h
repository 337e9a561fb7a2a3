// ZDOSXSplitView: the split view of the project window, with thin dividers (one device pixel)
// drawn in the appearance's border colour instead of the platform's own divider.
//
// Threads: the main thread only.
#pragma once

#include <QSplitter>
#include <QSplitterHandle>

class ZDOSXSplitView : public QSplitter {
public:
  explicit ZDOSXSplitView(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
  QSplitterHandle* createHandle() override;
};

// The divider: filled with the border colour of the moment.
class ZDOSXSplitViewDivider : public QSplitterHandle {
public:
  ZDOSXSplitViewDivider(Qt::Orientation orientation, QSplitter* parent) : QSplitterHandle(orientation, parent) {}

protected:
  void paintEvent(QPaintEvent* event) override;
};

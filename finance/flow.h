// A row of buttons that wraps onto further lines when the window is too narrow for it, so a
// button is never cut or squeezed: each keeps the width its text needs.
#pragma once

#include <QLayout>
#include <QList>

class Flow : public QLayout {
  public:
    explicit Flow(QWidget* parent, int spacing = 6);
    ~Flow() override;
    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int i) const override { return items_.value(i); }
    QLayoutItem* takeAt(int i) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& r) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

  private:
    int arrange(const QRect& r, bool place) const;  // the height used
    QList<QLayoutItem*> items_;
};

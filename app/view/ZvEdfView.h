#pragma once
// The view that shows the result of extended depth of field.

#include "app/view/ZvImageView.h"

class ZvEdfView : public ZvProView {
    Q_OBJECT
public:
    ZvEdfView(QWidget* parent, int mode);
    int mode() const { return m_mode; }
    // Empty until focus fusion fills it: nothing to save.
    bool isModified() const override { return false; }

private:
    int m_mode;
};

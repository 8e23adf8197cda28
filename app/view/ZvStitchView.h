#pragma once
// The view that shows the result of live stitching.

#include "app/view/ZvImageView.h"

class ZvStitchView : public ZvProView {
    Q_OBJECT
public:
    explicit ZvStitchView(QWidget* parent = nullptr);
    // Empty until stitching fills it: nothing to save.
    bool isModified() const override { return false; }
};

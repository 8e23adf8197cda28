#pragma once
// Shapes by type number: the manager's tools, its copies and the layer reader make them here.

class ZvShape;

// A new shape of the class of the type (0 to 26); null for other values.
ZvShape* createShapeOfType(int type);

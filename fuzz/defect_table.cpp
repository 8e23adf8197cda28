// The stored defect-pixel table as read from a camera's defect memory
// (length, format mark, bzip2 lists, serial text), and one list on its own.
#include "fuzz/FuzzInput.h"
#include "sdk/core/DefectTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zedra::fuzz::Input in(data, size);
    const uint8_t how = in.byte();
    if (how & 0x80) {
        // One list of the uncompressed table, versions '2'..'4'.
        zedra::DefectList list;
        zedra::ParseDefectList(list, in.rest(), in.restSize(), char('2' + how % 3));
        return 0;
    }
    zedra::DefectModel model;
    model.listCount = 1 + how % 5;
    model.skip = how & 0x10;
    model.resolutions = {{64, 48}, {32, 24}, {16, 12}};
    zedra::DefectTable table(model);
    if (!table.PlbOnReadDefect(in.rest(), in.restSize())) return 0;
    for (uint32_t r = 0; r < 3; ++r) {
        table.MakeShiftedDefectList(r, model.skip);
        table.DefectListFor(r, false, model.skip);
        table.DefectListFor(r, true, false);
    }
    return 0;
}

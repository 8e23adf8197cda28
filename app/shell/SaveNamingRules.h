#pragma once
// Rules for automatic file names of saved images and videos.

#include <QString>

struct SaveRuleSet {
    QString folder;      // base folder, forward slashes
    int subFolder = 0;   // 0 none, 1 "/yyMMdd", 2 "/yy/MM/dd"
    QString prefix;
    int naming = 4;      // 0..3 date-time patterns, 4 running counter
    int fileType = 0;    // images: 0 jpg, 1 png, 2 tif, 3 fits; videos: 0 mp4, else ser
    bool operator==(const SaveRuleSet&) const = default;
};

struct SaveNamingRules {
    SaveRuleSet image;
    SaveRuleSet video;
    bool operator==(const SaveNamingRules&) const = default;
};

// The dial and colours each analog meter is drawn by, kept beside the main
// window's meters and made again only when a meter's scale changes (its
// creation, a new supply's range): the display timer draws three meters on
// every tick and copies nothing for it.
//
// Threads: GUI thread only.
#pragma once

#include <vector>

#include "logic/meter_geometry.h"
#include "widgets/meter_panel.h"

struct TCHMeter;

namespace console {

class MeterDials {
public:
    struct Look {
        voltiq::MeterDial dial;
        voltiq::MeterColours colours;
    };

    // Makes the meter's look from its fields again; call after they change.
    void Update(const TCHMeter& meter);
    // The meter's look as last made; one made now for a meter never updated.
    const Look& Of(const TCHMeter& meter);

private:
    struct Entry {
        const TCHMeter* meter;
        Look look;
    };
    std::vector<Entry> entries_;
};

}  // namespace console

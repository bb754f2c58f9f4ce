#pragma once
// The factory that makes the seven drivers: from a DriverNames index, or from
// the persisted text of an interface in a settings file.
#include <wx/string.h>

#include "iface/iface.h"

// Makes an interface from a persisted text "<driver name>:<config text>":
// the driver name is the text before the first ':' (a text without ':' is
// both the driver name and the config text), everything after that ':' goes
// to the driver's SetConfig, then `name` is set. Returns null (nothing
// created) when the driver name is not in DriverNames or its driver is not
// part of this build. The caller owns the result.
Iface* CreateIfaceFromConfig(const wxString& config, const wxString& name);

// Makes a driver object with its defaults from a DriverNames index; null for
// an index outside the table or a driver not part of this build.
Iface* CreateIfaceByIndex(int driverIndex);

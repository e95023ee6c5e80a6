// The value-name tables of the correction controls as plain functions: the
// value check of a property put, per-property browsing (predefined strings
// and values, the display string) and the property-to-page map. The table-
// driven page (ctlpages.h, CtlCreateTablePage) fills its lists from the same
// tables, so a control, its page and a host's property browser agree.
#pragma once
#include <string>
#include <vector>

#include "RCGCOMM/proptable.h"
#include "RCGCOMM/rcgcomm_export.h"

namespace ctl {

// The table of `dispid`; null when the property has none.
RCGCOMM_API const ValueNames* ctl_value_names(const ValueNames* tables, int count, int dispid);
// A put of `value` to `dispid` is allowed: any value of a property without
// a table, else one of its rows' values.
RCGCOMM_API bool ctl_value_allowed(const ValueNames* tables, int count, int dispid, int32_t value);
// GetPredefinedStrings: the display names and the cookies (the row
// values) of a listed property; E_NOTIMPL for an unlisted one.
RCGCOMM_API int ctl_predefined_strings(const ValueNames* tables, int count, int dispid,
                                       std::vector<std::string>& names, std::vector<int32_t>& cookies);
// GetPredefinedValue: the row value of `cookie` (0), E_NOTIMPL for an
// unlisted property, E_INVALIDARG for a cookie not in the table. A row with
// a text value answers it in `text` and sets `*is_text`.
RCGCOMM_API int ctl_predefined_value(const ValueNames* tables, int count, int dispid, int32_t cookie,
                                     int32_t* value, std::string* text, bool* is_text);
// GetDisplayString: the display name of `value`; E_NOTIMPL for an unlisted
// property, E_INVALIDARG for a value not in the table.
RCGCOMM_API int ctl_display_string(const ValueNames* tables, int count, int dispid, int32_t value,
                                   std::string& name);

// The page of each property: the stock colour page for colours, the stock
// font page for fonts, `own_page` for the others.
inline constexpr const char* CLSID_StockColorPage = "{7EBDAAE1-8120-11CF-899F-00AA00688B10}";
inline constexpr const char* CLSID_StockFontPage = "{7EBDAAE0-8120-11CF-899F-00AA00688B10}";
// MapPropertyToPage: 0 with `page`; E_INVALIDARG for a DISPID not in the
// property table.
RCGCOMM_API int ctl_map_property_to_page(const PropDesc* props, int count, int dispid, const char* own_page,
                                         std::string& page);

}  // namespace ctl

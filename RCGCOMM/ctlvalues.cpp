// The value-name tables as plain functions (ctlvalues.h).
#include "RCGCOMM/ctlvalues.h"

#include "RCGCOMM/ctlerror.h"

namespace ctl {

// Linear search; the first table listed for `dispid` wins.
const ValueNames* ctl_value_names(const ValueNames* tables, int count, int dispid) {
  for (int i = 0; i < count; ++i) {
    if (tables[i].dispid == dispid) return &tables[i];
  }
  return nullptr;
}

bool ctl_value_allowed(const ValueNames* tables, int count, int dispid, int32_t value) {
  const ValueNames* t = ctl_value_names(tables, count, dispid);
  // E.g. a table with rows 0 and 1 rejects 2, while a property without a table accepts 2.
  if (t == nullptr) return true;
  for (int i = 0; i < t->count; ++i) {
    if (t->rows[i].value == value) return true;
  }
  return false;
}

int ctl_predefined_strings(const ValueNames* tables, int count, int dispid, std::vector<std::string>& names,
                           std::vector<int32_t>& cookies) {
  // Both lists are cleared first, so an unlisted property answers E_NOTIMPL with empty lists.
  names.clear();
  cookies.clear();
  const ValueNames* t = ctl_value_names(tables, count, dispid);
  if (t == nullptr) return E_NOTIMPL;
  for (int i = 0; i < t->count; ++i) {
    // Names and cookies stay parallel: the i-th cookie is the value of the i-th named row.
    names.emplace_back(t->rows[i].name);
    cookies.push_back(t->rows[i].value);
  }
  return S_OK;
}

int ctl_predefined_value(const ValueNames* tables, int count, int dispid, int32_t cookie, int32_t* value,
                         std::string* text, bool* is_text) {
  const ValueNames* t = ctl_value_names(tables, count, dispid);
  if (t == nullptr) return E_NOTIMPL;
  for (int i = 0; i < t->count; ++i) {
    // The cookie is matched against row values, the numbers ctl_predefined_strings handed out; the
    // first matching row answers.
    if (t->rows[i].value != cookie) continue;
    const bool has_text = t->rows[i].string_value != nullptr;
    if (is_text != nullptr) *is_text = has_text;
    // `*text` is left untouched for a row without a text value.
    if (has_text && text != nullptr) *text = t->rows[i].string_value;
    if (value != nullptr) *value = t->rows[i].value;
    return S_OK;
  }
  return E_INVALIDARG;
}

int ctl_display_string(const ValueNames* tables, int count, int dispid, int32_t value, std::string& name) {
  const ValueNames* t = ctl_value_names(tables, count, dispid);
  if (t == nullptr) return E_NOTIMPL;
  for (int i = 0; i < t->count; ++i) {
    if (t->rows[i].value == value) {
      name = t->rows[i].name;
      return S_OK;
    }
  }
  return E_INVALIDARG;
}

int ctl_map_property_to_page(const PropDesc* props, int count, int dispid, const char* own_page, std::string& page) {
  for (int i = 0; i < count; ++i) {
    if (props[i].dispid != dispid) continue;
    // Only the first entry of `dispid` is used; colour and font properties go to the stock pages
    // whatever `own_page` is.
    if (props[i].type == PropType::Color) {
      page = CLSID_StockColorPage;
    } else if (props[i].type == PropType::Font) {
      page = CLSID_StockFontPage;
    } else {
      page = own_page;
    }
    return S_OK;
  }
  return E_INVALIDARG;
}

}  // namespace ctl

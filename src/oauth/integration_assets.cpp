/*
 * Holds the constant data of the sign-in result page: the theme palettes, the texts in Chinese and
 * English, and the provider icons. The scripts in the page template look these up by name in their
 * JSON configuration, so the theme names, message keys and icon ids are a contract with that
 * template. A message key that is not found shows as empty text instead of raising an error.
 * Nothing here is computed at run time; the icon markup is joined from string literals when the
 * file is compiled.
 */
#include "integration_assets.h"

namespace zarp::oauth::assets {

// The page script accepts a requested or saved theme only if it is in "themes", and sets the root
// class "dark" only for names in "darkThemes", so a new dark theme belongs in both lists. "auto"
// and "default" have no block under their own name: "auto" is resolved to "default" or
// "default-dark" from the system's colour scheme, and "default" removes the data-theme attribute
// so that the plain :root values apply. Each block sets the same seven variables. The css value
// has to stay on one line, because a JSON string cannot contain a raw line break.
const std::string_view kAppearance = R"json({
"themes":["auto","default","default-dark","things","things-dark","obsidian","obsidian-light","roam","monokai","dracula","github"],
"darkThemes":["default-dark","things-dark","obsidian","monokai","dracula"],
"css":":root{--background:#f7f7f5;--foreground:#1f2328;--card:#ffffff;--line-2:#e3e3df;--muted-foreground:#6b6f76;--primary:#2563eb;--subtle:#f0f0ec}:root.dark,[data-theme=default-dark]{--background:#161618;--foreground:#ececf0;--card:#1f1f23;--line-2:#2e2e34;--muted-foreground:#9a9aa3;--primary:#6b9bff;--subtle:#1b1b1f}[data-theme=things]{--background:#f6f8fb;--foreground:#1c2733;--card:#fff;--line-2:#dfe5ec;--muted-foreground:#66727f;--primary:#1d7afc;--subtle:#eef2f7}[data-theme=things-dark]{--background:#1b2027;--foreground:#e6ebf1;--card:#232a33;--line-2:#313a45;--muted-foreground:#93a0ae;--primary:#4c9bff;--subtle:#20262e}[data-theme=obsidian]{--background:#1e1e1e;--foreground:#dcddde;--card:#262626;--line-2:#363636;--muted-foreground:#999;--primary:#a88bfa;--subtle:#222}[data-theme=obsidian-light]{--background:#fff;--foreground:#222;--card:#fafafa;--line-2:#e6e6e6;--muted-foreground:#707070;--primary:#7c5ce0;--subtle:#f4f4f4}[data-theme=roam]{--background:#f5f8fa;--foreground:#202b33;--card:#fff;--line-2:#d8e1e8;--muted-foreground:#5c7080;--primary:#137cbd;--subtle:#ebf1f5}[data-theme=monokai]{--background:#272822;--foreground:#f8f8f2;--card:#2f302a;--line-2:#414339;--muted-foreground:#a59f85;--primary:#a6e22e;--subtle:#2c2d27}[data-theme=dracula]{--background:#282a36;--foreground:#f8f8f2;--card:#303241;--line-2:#44475a;--muted-foreground:#a3a7c2;--primary:#bd93f9;--subtle:#2d2f3d}[data-theme=github]{--background:#fff;--foreground:#1f2328;--card:#f6f8fa;--line-2:#d0d7de;--muted-foreground:#59636e;--primary:#0969da;--subtle:#f6f8fa}"
})json";

// The page builds the title and description keys from the status: "received" gives
// "integration_received_title". Renaming a key here therefore means changing the template and the
// English table too. "{provider}" is replaced once per text, so a second one in the same message
// would stay visible. With provider "outlook" the label becomes "将Outlook Calendar连接到 Zarp
// Calendar"; for the provider "account" the value of integration_account is put in instead of a
// product name.
const std::string_view kMessagesZh = R"json({
"$schema":"./schema.json",
"integration_received_title":"已收到授权",
"integration_received_description":"请返回 Zarp Calendar，完成连接{provider}。连接结果会显示在 App 中。",
"integration_error_title":"授权未成功",
"integration_error_description":"授权已取消或被拒绝。请返回 Zarp Calendar 重新连接。",
"integration_invalid_title":"无效的授权回调",
"integration_invalid_description":"此链接无效或不属于本次授权。请在 Zarp Calendar 中重新发起连接。",
"integration_return_title":"返回 App 继续",
"integration_return_description":"你的日历与任务仍在 Zarp Calendar 中管理。",
"integration_close_title":"可以关闭此页面",
"integration_close_description":"无需在此浏览器窗口中进行其他操作。",
"integration_language":"语言偏好",
"integration_account":"你的账号",
"integration_provider_label":"将{provider}连接到 Zarp Calendar"
})json";

// Needs the same keys as the Chinese table, since the page looks a text up in the chosen language
// alone and does not fall back to the other one. English is the last resort of that choice: an
// explicit "zh" or "en" comes first, then the saved preference, then the first browser language
// that is Chinese or English ("fr, zh-CN" gives "zh"), then "en".
const std::string_view kMessagesEn = R"json({
"$schema":"./schema.json",
"integration_received_title":"Authorization received",
"integration_received_description":"Return to Zarp Calendar to finish connecting {provider}. The connection result will appear in the app.",
"integration_error_title":"Authorization unsuccessful",
"integration_error_description":"Authorization was cancelled or denied. Return to Zarp Calendar and try connecting again.",
"integration_invalid_title":"Invalid sign-in response",
"integration_invalid_description":"This link is invalid or does not belong to the current sign-in attempt. Start a new connection in Zarp Calendar.",
"integration_return_title":"Continue in the app",
"integration_return_description":"Your calendar and tasks stay in Zarp Calendar.",
"integration_close_title":"You can close this page",
"integration_close_description":"No further action is needed in this browser window.",
"integration_language":"Language preference",
"integration_account":"your account",
"integration_provider_label":"Connect {provider} to Zarp Calendar"
})json";

namespace {
// Plain marks: a rounded tile with the service's initial in its colour.
#define ZARP_MARK(colour, letter)                                                                               \
  "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 64 64\"><rect width=\"64\" height=\"64\" rx=\"14\" " \
  "fill=\"" colour                                                                                              \
  "\"/><text x=\"32\" y=\"43\" font-family=\"Helvetica,Arial,sans-serif\" font-size=\"30\" "                    \
  "font-weight=\"700\" fill=\"#fff\" text-anchor=\"middle\">" letter "</text></svg>"
}  // namespace

const Icon kIcons[8] = {
    {"account", "png",
     "iVBORw0KGgoAAAANSUhEUgAAAIAAAACACAYAAADDPmHLAAABl0lEQVR42u3ci4mDUBRFUZuxMsu3CC1C8H32OjAF5O4FIUzicZiZmZltuPO6ny9/"
     "LhiKDYXgQIgOg+gwCA+C8CAID4LwIIgPgfAgiA+B8CCID4H4EIgPgfgQiA+B+BCID4H4EIifRiBIGIEQcQQihAEIEEbg8HEEjh4G4OBhBA4dR+"
     "DIYQAOHEfguGEADhtH4KhhAA4aR+CYYQAOGUfgiAA4ZBXADC9g9S2NAAAAAKgCmOU9DIBBCAAAAAAAAEgCmOlzLAADEAAAAAAAAAAAAD0As/"
     "0zA4CfEQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAALAlAF8I8Y0gAAAAAAAAAAAgCsBPw/"
     "YD4LeBAAAAAAAAeERMD4BnBAEAAAAeFOlBkQAAAAAAEIgPAAAQiA8AABCIDwAAEIgPAAAQiA+B+AAAAIH4EIgPAAAQiA+B+BCID4H4EIgPgfgQiA+"
     "B+BCID4H4EIgPgvAQiA+C8BCID4LwIAgPgvAgCB/GoFAQgxIxEC4dQuGCZmZmtuNe+uWLypO+fuAAAAAASUVORK5CYII="},
    {"google-calendar", "svg+xml", ZARP_MARK("#1a73e8", "31")},
    {"google-tasks", "svg+xml", ZARP_MARK("#1967d2", "✓")},
    {"outlook", "svg+xml", ZARP_MARK("#0a64c8", "O")},
    {"microsoft-todo", "svg+xml", ZARP_MARK("#2564cf", "✓")},
    {"todoist", "svg+xml", ZARP_MARK("#e44332", "T")},
    {"chatgpt", "svg+xml", ZARP_MARK("#10a37f", "AI")},
    {"apple", "svg+xml", ZARP_MARK("#1d1d1f", "A")},
};

}  // namespace zarp::oauth::assets

// The sign-in result page. "{{config}}" receives the page's configuration
// (JSON with "<" escaped), "{{theme-css}}" the theme palettes. The same
// template runs in "web" mode for the cloud sign-in popup.
#include "integration_assets.h"

namespace zarp::oauth::assets {

// The head script sets the theme before the body exists. The body script fills in the texts and
// only then adds "ready"; until that, main and footer are hidden, so an error in it leaves a blank
// page. In "web" mode the provider comes from the query or from the part of state before the first
// dot ("outlook.abc" gives "outlook"), and the result is posted to the opener, restricted to the
// page's own origin. Without an opener, a state, or a code or error, the status is "invalid".
// Query and hash are read before replaceState removes them from the address bar.
const std::string_view kTemplate = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<meta name="referrer" content="no-referrer">
<meta name="color-scheme" content="light dark">
<title>Zarp Calendar</title>
<style>{{theme-css}}</style>
<style>
*{box-sizing:border-box}
body{margin:0;min-height:100vh;display:grid;grid-template-rows:1fr auto;row-gap:32px;
  padding:48px max(24px,env(safe-area-inset-right)) max(24px,env(safe-area-inset-bottom)) max(24px,env(safe-area-inset-left));
  background:var(--background);color:var(--foreground);
  font-family:-apple-system,BlinkMacSystemFont,"Segoe UI",system-ui,"PingFang SC","Microsoft YaHei",sans-serif}
main,footer{visibility:hidden}
body.ready main,body.ready footer{visibility:visible}
main{width:100%;max-width:560px;margin:0 auto;display:flex;flex-direction:column;gap:28px}
.connection{display:flex;align-items:center;justify-content:center;gap:20px}
.tile{width:96px;height:96px;border:1px solid var(--line-2);border-radius:24px;background:var(--card);
  display:flex;align-items:center;justify-content:center}
.tile img{width:64px;height:64px;border-radius:12px}
.arrow{color:var(--muted-foreground);font-size:22px}
.result{text-align:center}
.mark{width:32px;height:32px;margin:0 auto 12px;border-radius:50%;border:2px solid var(--primary);color:var(--primary);
  display:flex;align-items:center;justify-content:center;font-weight:700}
h1{font-size:28px;font-weight:600;margin:0 0 8px}
.result p{font-size:15px;color:var(--muted-foreground);max-width:48ch;margin:0 auto;line-height:1.5}
.card{display:flex;gap:14px;padding:20px;border:1px solid var(--line-2);border-radius:16px;background:var(--subtle)}
.card .symbol{font-size:20px}
.card h2{font-size:16px;margin:0 0 4px;font-weight:600}
.card p{margin:0;color:var(--muted-foreground);font-size:14px}
.note{text-align:center;color:var(--muted-foreground)}
.note h3{font-size:14px;font-weight:400;margin:0 0 4px}
.note p{font-size:13px;margin:0}
footer{display:flex;justify-content:flex-end;align-items:center;gap:8px;color:var(--muted-foreground);font-size:13px}
select{background:var(--card);color:var(--foreground);border:1px solid var(--line-2);border-radius:8px;padding:4px 8px}
@media (max-width:480px){body{padding-top:32px;padding-left:20px;padding-right:20px}
  .tile{width:80px;height:80px;border-radius:20px}.tile img{width:56px;height:56px}h1{font-size:24px}.card{padding:16px}}
</style>
<script type="application/json" id="integration-config">{{config}}</script>
<script>
(function () {
  var config = JSON.parse(document.getElementById("integration-config").textContent);
  var themes = (config.appearance && config.appearance.themes) || [];
  var darkThemes = (config.appearance && config.appearance.darkThemes) || [];
  var params = new URLSearchParams(location.search);
  var requested = config.mode === "web" ? params.get("theme") || config.theme : config.theme;
  var saved = null;
  try { saved = localStorage.getItem("zarp-calendar:theme"); } catch (e) { saved = null; }
  var setting = themes.indexOf(requested) >= 0 ? requested : themes.indexOf(saved) >= 0 ? saved : "auto";
  var media = window.matchMedia ? window.matchMedia("(prefers-color-scheme: dark)") : null;
  function apply() {
    var applied = setting === "auto" ? (media && media.matches ? "default-dark" : "default") : setting;
    var root = document.documentElement;
    if (applied === "default") root.removeAttribute("data-theme"); else root.setAttribute("data-theme", applied);
    root.classList.toggle("dark", darkThemes.indexOf(applied) >= 0);
  }
  apply();
  if (setting === "auto" && media && media.addEventListener) media.addEventListener("change", apply);
})();
</script>
</head>
<body>
<main>
  <div class="connection" id="connection" role="img">
    <div class="tile"><img id="provider-icon" alt=""></div>
    <span class="arrow" aria-hidden="true">→</span>
    <div class="tile"><img id="app-icon" alt=""></div>
  </div>
  <section class="result">
    <div class="mark" id="mark" aria-hidden="true"></div>
    <h1 id="title"></h1>
    <p id="description"></p>
  </section>
  <section class="card">
    <span class="symbol" aria-hidden="true">⌘</span>
    <div><h2 id="return-title"></h2><p id="return-description"></p></div>
  </section>
  <section class="note"><h3 id="close-title"></h3><p id="close-description"></p></section>
</main>
<footer>
  <span aria-hidden="true">🌐</span>
  <select id="language"><option value="zh">简体中文</option><option value="en">English</option></select>
</footer>
<script>
(function () {
  var config = JSON.parse(document.getElementById("integration-config").textContent);
  var names = {"google-calendar": "Google Calendar", "google-tasks": "Google Tasks", "outlook": "Outlook Calendar",
    "microsoft-todo": "Microsoft To Do", "todoist": "Todoist", "apple": "Apple", "chatgpt": "ChatGPT",
    "account": "Zarp Calendar"};
  var params = new URLSearchParams(location.search);
  var web = config.mode === "web";
  var provider = web ? params.get("provider") || (params.get("state") || "").split(".")[0] : config.provider;
  if (!Object.prototype.hasOwnProperty.call(names, provider)) provider = "account";
  function pickLocale() {
    var requested = web ? params.get("locale") : config.locale;
    if (requested === "zh" || requested === "en") return requested;
    var saved = null;
    try { saved = localStorage.getItem("ZARP_INTEGRATION_LOCALE"); } catch (e) { saved = null; }
    if (saved === "zh" || saved === "en") return saved;
    var languages = navigator.languages || [navigator.language || ""];
    for (var i = 0; i < languages.length; i++) {
      var l = String(languages[i] || "").toLowerCase();
      if (/^(zh|en)(-.*)?$/.test(l)) return l.indexOf("zh") === 0 ? "zh" : "en";
    }
    return "en";
  }
  var status;
  if (web) {
    var state = params.get("state"), code = params.get("code");
    var error = params.has("error") || params.has("error_code") || location.hash.length > 1;
    status = window.opener && state && (code || error) ? (error ? "error" : "received") : "invalid";
    history.replaceState(null, "", location.pathname);
    if (status !== "invalid")
      window.opener.postMessage({type: "zarp-cloud-auth", state: state, code: code, error: error}, location.origin);
  } else {
    status = config.status;
    history.replaceState(null, "", location.pathname);
  }
  if (status !== "received" && status !== "error" && status !== "invalid") status = "invalid";
  document.body.setAttribute("data-status", status);
  document.getElementById("provider-icon").src = config.icons[provider];
  document.getElementById("app-icon").src = config.icons.account;
  document.getElementById("mark").textContent = status === "received" ? "✓" : "!";
  var locale = pickLocale();
  function text(key, name) {
    var value = (config.messages[locale] || {})[key] || "";
    return value.replace("{provider}", name);
  }
  function render() {
    var messages = config.messages[locale] || {};
    var name = provider === "account" ? messages.integration_account : names[provider];
    document.documentElement.lang = locale === "zh" ? "zh-CN" : "en";
    document.title = text("integration_" + status + "_title", name) + " · Zarp Calendar";
    document.getElementById("title").textContent = text("integration_" + status + "_title", name);
    document.getElementById("description").textContent = text("integration_" + status + "_description", name);
    document.getElementById("connection").setAttribute("aria-label", text("integration_provider_label", name));
    document.getElementById("return-title").textContent = text("integration_return_title", name);
    document.getElementById("return-description").textContent = text("integration_return_description", name);
    document.getElementById("close-title").textContent = text("integration_close_title", name);
    document.getElementById("close-description").textContent = text("integration_close_description", name);
    var select = document.getElementById("language");
    select.setAttribute("aria-label", text("integration_language", name));
    select.value = locale;
  }
  document.getElementById("language").addEventListener("change", function (event) {
    locale = event.target.value === "zh" ? "zh" : "en";
    try { localStorage.setItem("ZARP_INTEGRATION_LOCALE", locale); } catch (e) {}
    render();
  });
  render();
  document.body.classList.add("ready");
})();
</script>
</body>
</html>
)html";

}  // namespace zarp::oauth::assets

# Build settings: identity, service hosts and the keys that go with them.
# Neutral defaults; a release build overrides them on the command line
# (-DZARP_APP_IDENTIFIER=...). A feature whose setting is empty answers its own
# "unconfigured" error instead of failing at start.
set(ZARP_PRODUCT_NAME "Zarp Calendar" CACHE STRING "Product name")
set(ZARP_VERSION "0.1.0-beta.2" CACHE STRING "Application version (semantic version)")
set(ZARP_APP_IDENTIFIER "app.zarp.calendar" CACHE STRING "Application identifier; names the data folder")
set(ZARP_DEV_APP_IDENTIFIER "app.zarp.calendar.dev" CACHE STRING "Identifier whose data folder an earlier version used")
set(ZARP_UPDATE_HOST "" CACHE STRING "Host of the update service (empty: updates unconfigured)")
set(ZARP_UPDATE_PUBKEY "" CACHE STRING "Update verification key (minisign public-key file, base64)")
set(ZARP_DEV_SERVER_URL "http://localhost:3100/" CACHE STRING "Front-end development server")
option(ZARP_DEV_BUILD "Development build: the development server counts as a local origin" OFF)
# Test builds only (the `ci` preset that scripts/test builds): the updater's
# endpoints, verification key and an extra CA file may then come from the
# ZARP_TEST_ONLY_UPDATE_* environment variables, so that the end-to-end test can
# point the real program at a local HTTPS fake. Off in every other build: the
# program users run has no such code.
option(ZARP_UPDATER_TEST_HOOKS "Test builds only: updater settings from ZARP_TEST_ONLY_UPDATE_* variables" OFF)
# Test builds only, as above: the calendar services' addresses, trust anchors
# and the Google OAuth client may come from ZARP_TEST_ONLY_* variables
# (src/app/include/zarp/app/config/service_test_hooks.h), so that end-to-end
# tests can point the real program at Radicale and a Google fake.
option(ZARP_SERVICE_TEST_HOOKS "Test builds only: calendar service settings from ZARP_TEST_ONLY_* variables" OFF)
# Plugins. The official plugin source: the https origin of its signed catalog
# and the standard base64 of its 32-byte Ed25519 verification key. Empty by
# default: the build then has no official catalog and refuses the official
# install as unconfigured.
set(ZARP_PLUGIN_OFFICIAL_ORIGIN "" CACHE STRING "Official plugin source origin, https (empty: no official source)")
set(ZARP_PLUGIN_OFFICIAL_KEY "" CACHE STRING "Official plugin source Ed25519 public key, base64 (empty: none)")
# Development plugins (local packages, development sessions and reload). Off in
# the shipped configuration: every development command is then refused.
option(ZARP_PLUGIN_DEV_FEATURES "Plugin development features (local packages, dev sessions, reload)" OFF)
option(ZARP_WARNINGS_AS_ERRORS "Treat warnings in our code as errors" OFF)

# Outside services. Google's published OAuth 2.0 endpoints; the OAuth client
# of this build is empty by default, and then the Google connect flow answers
# its "not configured" message.
set(ZARP_GOOGLE_OAUTH_AUTHORIZE_URL "https://accounts.google.com/o/oauth2/v2/auth"
    CACHE STRING "Google OAuth 2.0 authorization endpoint")
set(ZARP_GOOGLE_OAUTH_TOKEN_URL "https://oauth2.googleapis.com/token" CACHE STRING "Google OAuth 2.0 token endpoint")
# The Google account sign-in host that agent programs send the user to (the
# in-app Antigravity sign-in opens only its OAuth pages).
set(ZARP_GOOGLE_SIGNIN_HOST "accounts.google.com" CACHE STRING "Google account sign-in host of agent sign-ins")
set(DESKTOP_GOOGLE_OAUTH_CLIENT_ID "" CACHE STRING "Google OAuth client identifier (installed application)")
set(DESKTOP_GOOGLE_OAUTH_CLIENT_SECRET "" CACHE STRING "Google OAuth client secret (installed application)")
set(DESKTOP_GOOGLE_OAUTH_CLIENT_TYPE "desktop" CACHE STRING "Google OAuth client type; must be desktop")
# Microsoft identity platform endpoints of the Outlook sign-in (the Graph
# address is a setting of the calendar library, calendar-core/src/outlook).
# The public client of this build is empty by default: the Outlook connect
# then answers its "not configured" message.
set(ZARP_MICROSOFT_OAUTH_AUTHORIZE_URL "https://login.microsoftonline.com/common/oauth2/v2.0/authorize"
    CACHE STRING "Microsoft identity platform authorization endpoint")
set(ZARP_MICROSOFT_OAUTH_TOKEN_URL "https://login.microsoftonline.com/common/oauth2/v2.0/token"
    CACHE STRING "Microsoft identity platform token endpoint")
set(DESKTOP_OUTLOOK_OAUTH_CLIENT_ID "" CACHE STRING "Microsoft OAuth client identifier (public client)")
set(ZARP_ICLOUD_CALDAV_WELL_KNOWN "https://caldav.icloud.com/.well-known/caldav"
    CACHE STRING "iCloud CalDAV well-known address")
# The map of the place picker: the address of a MapLibre style (for example
# an OpenFreeMap style). Empty by default: the picker then shows no map. The
# pages may fetch from the style's origin (content security policy), so the
# style's tiles, glyphs and sprites must be served from that origin too.
set(ZARP_MAP_STYLE_URL "" CACHE STRING "MapLibre style address of the place picker's map (empty: no map)")
string(REGEX MATCH "^https?://[^/?#]+" ZARP_MAP_ORIGIN "${ZARP_MAP_STYLE_URL}")
# The day headers' weather: the base address of an Open-Meteo compatible
# forecast service (its "/v1/forecast" is asked). Empty by default: no
# weather. Its origin joins the pages' connect-src.
set(ZARP_WEATHER_URL "" CACHE STRING "Open-Meteo compatible forecast service base address (empty: no weather)")
string(REGEX MATCH "^https?://[^/?#]+" ZARP_WEATHER_ORIGIN "${ZARP_WEATHER_URL}")

# The hosted-model account (ChatGPT sign-in): the OAuth client identifier
# ("dynamic": dynamic client registration), the account service's origin (its
# authorize, token and revoke endpoints, and the only accepted token issuer)
# and the model API's base address (path "/v1"; its "/models" and
# "/responses" are called). Empty by default: with any of them empty the
# sign-in is unavailable and answers "这个版本没有启用 ChatGPT 登录".
set(ZARP_CHATGPT_CLIENT_ID "" CACHE STRING "ChatGPT sign-in: OAuth client identifier, or dynamic (empty: no sign-in)")
set(ZARP_CHATGPT_ACCOUNT_ORIGIN "" CACHE STRING "ChatGPT sign-in: account service origin (empty: no sign-in)")
set(ZARP_CHATGPT_API_BASE "" CACHE STRING "ChatGPT sign-in: hosted model API base address, path /v1 (empty: no sign-in)")

# The OpenAI API's public endpoint: an own-key address equal to it (with or
# without "/v1") is offered OpenAI's reasoning-effort choices. Only compared,
# never called by itself.
set(ZARP_OPENAI_API_ENDPOINT "https://api.openai.com" CACHE STRING "OpenAI API public endpoint")

# Local models. The ONNX Runtime library is loaded at run time; a path, or a
# bare file name for the loader's own search (a release ships it beside the
# program). Without it the model features answer that the runtime is
# unavailable. The default is the copy scripts/bootstrap installs.
set(ZARP_ONNXRUNTIME_LIBRARY
    "${CMAKE_SOURCE_DIR}/third_party_runtime/node_modules/onnxruntime-node/bin/napi-v6/linux/x64/libonnxruntime.so.1"
    CACHE STRING "ONNX Runtime shared library (path or file name)")

# The local decision model, which the user downloads from a model hub at a
# pinned revision. The hub's origin, the revision and the SHA-256 digests of
# its two files are build settings that must describe the same published
# files; with the revision or a digest empty the model is unconfigured: it
# never counts as installed, nothing is downloaded and nothing is loaded.
set(ZARP_MODEL_HUB_URL "https://huggingface.co" CACHE STRING "Origin of the model hub")
set(ZARP_DECISION_MODEL_REVISION "" CACHE STRING "Decision model: pinned revision of its repository (40 hex digits)")
set(ZARP_DECISION_MODEL_SHA256 "" CACHE STRING "Decision model: SHA-256 of onnx/model_quantized.onnx (64 hex digits)")
set(ZARP_DECISION_TOKENIZER_SHA256 "" CACHE STRING "Decision model: SHA-256 of tokenizer.json (64 hex digits)")

# The embedding model of semantic search, pinned to one revision of its ONNX
# conversion on the same hub. The account that publishes the conversion and
# the digests of its two files are build settings; without a digest nothing
# is downloaded, marked ready or loaded.
set(ZARP_EMBEDDING_MODEL_ACCOUNT "" CACHE STRING "Embedding model: hub account holding the ONNX conversion of jina-embeddings-v2-base-zh")
set(ZARP_EMBEDDING_MODEL_SHA256 "" CACHE STRING "Embedding model: SHA-256 of onnx/model_int8.onnx (64 hex digits)")
set(ZARP_EMBEDDING_TOKENIZER_SHA256 "" CACHE STRING "Embedding model: SHA-256 of tokenizer.json (64 hex digits)")

# The coding agents' usage services, asked by the usage-limit readers.
# Empty by default: that reader then makes no request (Claude's and Cursor's
# readers still answer from what is cached or bridged). Claude: the origin of
# Anthropic's API ("/api/oauth/usage"); Cursor: the origin of its API
# ("/aiserver.v1.DashboardService/..."); Kimi: its two official coding API
# addresses (each ending in "/coding/v1") with the OAuth host of each, the
# first pair being the default.
set(ZARP_CLAUDE_USAGE_API_URL "" CACHE STRING "Claude OAuth usage service origin (empty: no request)")
set(ZARP_AGENT_PUSH_ICON_URL "" CACHE STRING "Icon address sent with agent push messages (empty: none sent)")
set(ZARP_CURSOR_USAGE_API_URL "" CACHE STRING "Cursor dashboard service origin (empty: no request)")
set(ZARP_KIMI_CODING_BASE_URL "" CACHE STRING "Kimi coding API base address, first pair (empty: no request)")
set(ZARP_KIMI_OAUTH_HOST "" CACHE STRING "Kimi OAuth host of the first pair")
set(ZARP_KIMI_CODING_BASE_URL_2 "" CACHE STRING "Kimi coding API base address, second pair (empty: none)")
set(ZARP_KIMI_OAUTH_HOST_2 "" CACHE STRING "Kimi OAuth host of the second pair")

# The cloud account: the backend API's origin, the hosted authentication
# service's origin (a Supabase project) and its publishable key, the web
# application's origin (its "/login" page runs the web sign-in), the public
# web site's address and origin, and the community invitation link. Empty by
# default: the Account section then says the cloud is unconfigured and every
# cloud command given the empty configuration answers CLOUD_INVALID_URL
# before any request.
set(ZARP_CLOUD_BACKEND_URL "" CACHE STRING "Cloud account: backend API origin (empty: no cloud)")
set(ZARP_CLOUD_SUPABASE_URL "" CACHE STRING "Cloud account: authentication service origin (empty: no cloud)")
set(ZARP_CLOUD_PUBLISHABLE_KEY "" CACHE STRING "Cloud account: authentication service publishable key (empty: no cloud)")
set(ZARP_CLOUD_WEB_APP_ORIGIN "" CACHE STRING "Cloud account: web application origin (empty: no web sign-in)")
set(ZARP_PUBLIC_SITE_URL "" CACHE STRING "Public web site address (empty: none)")
string(REGEX MATCH "^https?://[^/?#]+" ZARP_PUBLIC_SITE_ORIGIN "${ZARP_PUBLIC_SITE_URL}")
set(ZARP_COMMUNITY_INVITE_URL "" CACHE STRING "Community invitation link (empty: none)")

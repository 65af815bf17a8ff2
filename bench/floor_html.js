// SPDX-License-Identifier: GPL-3.0-or-later
// The plain page's one script: its service worker, as the program's page
// registers its own (web/start.js).
'use strict';

if ('serviceWorker' in navigator)
    navigator.serviceWorker.register('sw.js').catch(() => {});

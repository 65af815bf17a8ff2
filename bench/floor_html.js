// SPDX-License-Identifier: GPL-3.0-or-later
// The plain page's one script: its service worker, as the program's page
// registers its own (web/start.js).
'use strict';

// Under the page's Trusted Types a script's address is taken only from
// its policy.
if ('serviceWorker' in navigator) {
    const worker = window.trustedTypes
        ? window.trustedTypes.createPolicy('bruchrechner', { createScriptURL: () => 'sw.js' }).createScriptURL('sw.js')
        : 'sw.js';
    navigator.serviceWorker.register(worker).catch(() => {});
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The plain page's one script: its service worker, as the program's page
// registers its own (web/start.js), through the one Trusted Types policy
// that the server's policy allows.
'use strict';

if ('serviceWorker' in navigator) {
    const url = window.trustedTypes
        ? window.trustedTypes.createPolicy('bruchrechner', { createScriptURL: (name) => {
            if (name !== 'sw.js')
                throw new TypeError(`${name} is no script of the page`);
            return name;
        } }).createScriptURL('sw.js')
        : 'sw.js';
    navigator.serviceWorker.register(url).catch(() => {});
}

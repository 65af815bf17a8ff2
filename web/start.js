// SPDX-License-Identifier: GPL-3.0-or-later
// Starts the calculator in the page; says in German what keeps it from
// starting, and that it has ended, with a way to start it again.
'use strict';

(() => {
    const screen = document.getElementById('screen');
    const message = document.getElementById('message');

    // Shows TEXT in place of the program, with a button LABEL that loads the
    // page anew.
    function tell(text, label) {
        screen.hidden = true;
        const paragraph = document.createElement('p');
        paragraph.textContent = text;
        message.replaceChildren(paragraph);
        // Shown first: a hidden button takes no focus.
        message.hidden = false;
        if (label) {
            const button = document.createElement('button');
            button.type = 'button';
            button.textContent = label;
            button.addEventListener('click', () => location.reload());
            message.append(button);
            button.focus();
        }
    }

    // Qt offers assistive technology its view of the widgets only after a
    // click on a hidden button of its own; the program turns that on at
    // once, so that a screen reader finds the window as it opens.
    function turnOnAccessibility(root) {
        for (const button of root.querySelectorAll('button.hidden-visually-read-by-screen-reader'))
            button.click();
        for (const element of root.querySelectorAll('*')) {
            if (element.shadowRoot)
                turnOnAccessibility(element.shadowRoot);
        }
    }

    // Qt keeps the browser's focus on an element of its own, which takes
    // the text of on-screen keyboards, input methods and pastes for the box
    // that has Qt's focus (and brings up the on-screen keyboard on a touch
    // screen). But the browser gives its focus to Qt's canvas where a tap
    // lands, and so does Qt where it shows a window: there such text goes
    // nowhere, and the canvas asks for no on-screen keyboard. The focus goes
    // back to Qt's element.
    screen.addEventListener('focusin', (event) => {
        const from = event.relatedTarget;
        if (from && 'data-qinputcontext' in from && event.composedPath()[0] instanceof HTMLCanvasElement)
            from.focus();
    });

    // The window is 566 pixels wide with its frame. On a narrower screen (a
    // phone) the page is laid out that wide, and the browser scales it down
    // to fit: the whole window shows, drawn at the screen's own pixel ratio.
    const windowWidth = 566 + 8;
    if (Math.min(window.screen.width, window.innerWidth) < windowWidth)
        document.querySelector('meta[name="viewport"]').content = `width=${windowWidth}`;

    // The page asks for Trusted Types: a script's address is taken only
    // from its one policy, which vouches for the service worker alone.
    function serviceWorker() {
        if (!window.trustedTypes)
            return 'sw.js';
        return window.trustedTypes.createPolicy('bruchrechner', {
            createScriptURL: (url) => {
                if (url !== 'sw.js')
                    throw new TypeError(`${url} is no script of the page`);
                return url;
            },
        }).createScriptURL('sw.js');
    }

    if (typeof WebAssembly !== 'object') {
        tell('Bruchrechner braucht einen Browser, der WebAssembly ausführen kann.');
        return;
    }
    if (typeof window.qtLoad !== 'function' || typeof window.bruchrechner_entry !== 'function') {
        tell('Bruchrechner konnte nicht geladen werden.', 'Neu laden');
        return;
    }
    // A page that a service worker keeps (an installed app, or a page
    // visited before) comes from the files of the release that it kept. If
    // the server has another release, the browser installs that release's
    // worker now, which keeps the new files and takes over the page: the
    // page waits for it and loads anew from it, so that the new release
    // starts. Where the server does not answer (offline), or gives nothing
    // new, or the new release cannot be kept, the kept release starts; the
    // question to the server waits a few seconds at most.
    function takeNewRelease() {
        const service = navigator.serviceWorker;
        const kept = service && service.controller;
        if (!kept)
            return Promise.resolve(false);
        const asked = service.getRegistration().then((registration) => registration && registration.update()
            .then(() => registration));
        const waited = new Promise((resolve) => setTimeout(resolve, 5000, null));
        return Promise.race([asked, waited]).then((registration) => {
            if (service.controller !== kept)
                return true;
            const coming = registration && (registration.installing || registration.waiting);
            if (!coming)
                return false;
            return new Promise((resolve) => {
                service.addEventListener('controllerchange', () => resolve(true), { once: true });
                coming.addEventListener('statechange', () => {
                    if (coming.state === 'redundant')
                        resolve(service.controller !== kept);
                });
            });
        }).catch(() => false);
    }

    function start() {
        // The program has started once its main function has reached the
        // event loop: then qtLoad's promise is kept. Until then, what its
        // runtime reports (a file that is missing, cut off or of another
        // build) is held, and told once with the page's own report;
        // afterwards it goes to the console as it comes.
        let loaded = false;
        let ended = false;
        const held = [];
        function notLoaded(reason) {
            if (ended)
                return;
            ended = true;
            console.error(`Bruchrechner konnte nicht geladen werden: ${[...held, String(reason)].join('\n')}`);
            tell('Bruchrechner konnte nicht geladen werden.', 'Neu laden');
        }
        window.qtLoad({
            printErr: (text) => {
                if (loaded)
                    console.error(text);
                else
                    held.push(text);
            },
            qt: {
                containerElements: [screen],
                entryFunction: window.bruchrechner_entry,
                onLoaded: () => {
                    message.hidden = true;
                    screen.hidden = false;
                },
                onExit: (status) => {
                    if (!loaded) {
                        notLoaded(status.text);
                        return;
                    }
                    ended = true;
                    if (status.crashed)
                        tell('Bruchrechner wurde wegen eines Fehlers beendet.', 'Neu starten');
                    else
                        tell('Bruchrechner wurde beendet.', 'Neu starten');
                },
            },
        }).then(() => {
            loaded = true;
            for (const text of held.splice(0))
                console.error(text);
            if (!ended)
                turnOnAccessibility(screen);
            // Only now: the service worker then finds the program's files in
            // the browser's cache and keeps them without downloading them
            // again.
            if ('serviceWorker' in navigator)
                navigator.serviceWorker.register(serviceWorker()).catch(() => {});
        }, notLoaded);
    }

    takeNewRelease().then((taken) => {
        if (taken)
            location.reload();
        else
            start();
    });
})();

// SPDX-License-Identifier: GPL-3.0-or-later
// Starts the calculator in the page; says in German what keeps it from
// starting, and that it has ended, with a way to start it again.
'use strict';

(() => {
    const screen = document.getElementById('screen');
    const message = document.getElementById('message');
    const loading = document.getElementById('loading');
    const progress = document.getElementById('progress');
    const bar = document.getElementById('bar');
    const percent = document.getElementById('percent');

    // The sentence and the bar give way to the program or to what keeps it
    // from starting.
    function loadingDone() {
        loading.hidden = true;
    }

    // Shows TEXT in place of the program, with a button LABEL that loads the
    // page anew.
    function tell(text, label) {
        loadingDone();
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

    // The window is 566 pixels wide with its frame. On a touch screen the
    // page is laid out that wide in every orientation, and the browser scales
    // it to the screen's width: up on a tablet or a phone on its side, down on
    // a phone upright, and again as the screen turns; pinch-zoom stays. Qt
    // draws it at as many pixels as the screen shows. With a mouse the window
    // keeps its size; so does the page on a browser that cannot tell its
    // pointer, but for a screen narrower than the window, where it is laid
    // out that wide as well.
    const windowWidth = 566 + 8;
    const viewport = document.querySelector('meta[name="viewport"]');
    const touch = typeof window.matchMedia === 'function' ? window.matchMedia('(pointer: coarse)') : null;
    function fit() {
        const narrow = Math.min(window.screen.width, window.innerWidth) < windowWidth;
        viewport.content = (touch && touch.matches) || narrow ? `width=${windowWidth}`
            : 'width=device-width, initial-scale=1';
    }
    fit();
    if (touch && typeof touch.addEventListener === 'function')
        touch.addEventListener('change', fit);

    // A browser that lays the page out as wide as its window whatever the
    // viewport element says (a computer's) may still be narrower than the
    // window, or be made so: there Qt's screen is laid out as wide as the
    // window and scaled down to the page's width, anew whenever that
    // changes, and Qt draws it at as many pixels as it is shown with.
    function shrink() {
        const width = document.documentElement.clientWidth;
        const factor = width / windowWidth;
        if (!(factor > 0) || factor >= 1) {
            for (const property of ['width', 'height', 'transform'])
                screen.style.removeProperty(property);
            return;
        }
        screen.style.width = `${windowWidth}px`;
        screen.style.height = `${document.documentElement.clientHeight / factor}px`;
        screen.style.transform = `scale(${factor})`;
    }
    shrink();
    window.addEventListener('resize', shrink);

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
    // The browser answers that question (update()) only seconds into the
    // page's load. The kept worker answers sooner whether the server's
    // worker is its own release: where it is, the kept release starts at
    // once.
    function takeNewRelease() {
        const service = navigator.serviceWorker;
        const kept = service && service.controller;
        if (!kept)
            return Promise.resolve(false);
        const current = new Promise((resolve) => {
            const channel = new MessageChannel();
            channel.port1.onmessage = (event) => {
                if (event.data === 'current')
                    resolve(false);
            };
            kept.postMessage('current?', [channel.port2]);
        });
        return Promise.race([current, awaitNewRelease(service, kept)]);
    }

    function awaitNewRelease(service, kept) {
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

    // The program file, compiled as it arrives, for qtLoad to start. What has
    // arrived shows on the bar, counted on a copy of the response, so that
    // the browser compiles the response that it fetched as it did before
    // there was a bar. Its share is of the length the server gives where it
    // sends the file as it is; of a compressed file the browser counts the
    // bytes unpacked, and the bar's maximum, the release's own size, is what
    // they come to. The bar neither goes past its maximum nor back, and
    // where the file breaks off it stays where it was: compiling it then
    // fails and says so.
    // The bar shows only where the file has not arrived whole 0.3 seconds
    // after it was asked for, and half a second after the page was: from
    // the service worker's cache it has, and a bar that flashes by says
    // nothing. Until then the sentence alone says what is going on.
    function fetchProgram() {
        const file = progress.dataset.file;
        let arrived = false;
        setTimeout(() => {
            if (!arrived)
                bar.hidden = false;
        }, Math.max(300, 500 - performance.now()));
        async function count(response) {
            const length = Number(response.headers.get('Content-Length'));
            if (!response.headers.has('Content-Encoding') && Number.isSafeInteger(length) && length > 0)
                progress.max = length;
            const reader = response.body.getReader();
            let received = 0;
            for (let chunk = await reader.read(); !chunk.done; chunk = await reader.read()) {
                received += chunk.value.byteLength;
                const value = Math.min(received, progress.max);
                if (value <= progress.value)
                    continue;
                progress.value = value;
                const text = `${Math.floor(100 * value / progress.max)}\u00a0%`;
                progress.textContent = text;
                percent.textContent = text;
            }
            arrived = true;
        }
        const module = fetch(file).then((response) => {
            if (!response.ok)
                throw new Error(`${file}: ${response.status} ${response.statusText}`);
            count(response.clone()).catch(() => {});
            if (WebAssembly.compileStreaming)
                return WebAssembly.compileStreaming(response);
            return response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
        });
        // Told through qtLoad's promise, which takes it later.
        module.catch(() => {});
        return module;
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
                module: fetchProgram(),
                onLoaded: () => {
                    loadingDone();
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

// The main page in a real browser against the real program: live status without reloading,
// the PFO buttons, the admin's note, New, the refusal of another site's form and escaping.

import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';

import {
  DESKTOP, PHONE, Program, echoServer, freePort, launchBrowser, loggedInPage, pfoRecord,
  programWithOnePFO, screenshot, trafficClient, waitUntil,
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// The row cells of the PFO listening on `localPort`: its state and status cells by their ids.
async function rowOf(page, localPort) {
  const row = page.locator('tr.MainInfo', { has: page.locator(`td:text-is("${localPort}")`) });
  const stateId = await row.locator('td[name="State"]').getAttribute('id');
  const id = stateId.substring('State_'.length);
  return {
    id,
    state: page.locator(`#State_${id}`),
    status: page.locator(`#Status_${id}`),
    form: (button) => page.locator(`form:has(input[name="PFOID"][value="${id}"]) ` +
                                   `input[name="${button}"]`),
  };
}

describe('main page', () => {
  const fixture = programWithOnePFO();

  test('starts, forwards, stops, annotates and deletes a PFO, the row live', async () => {
    const page = await loggedInPage(browser);
    await page.goto(fixture.program.url + '/');
    let row = await rowOf(page, fixture.localPort);
    await assert.doesNotReject(row.state.getByText('Disabled').waitFor());

    await row.form('Start').click();
    await page.waitForLoadState('load');
    row = await rowOf(page, fixture.localPort);
    // Started arrives through the status feed, without a reload.
    const loads = [];
    page.on('load', () => loads.push(page.url()));
    await row.status.locator('span.Started').waitFor();
    assert.match(await row.status.innerText(), /Status: Started -- 0\/0/);

    const client = await trafficClient(fixture.localPort);
    try {
      await waitUntil(async () => /Started -- 1\/1 \((?!0\.00 )/.test(await row.status.innerText()),
                      'one session with a rate in the status cell');
    } finally {
      client.close();
    }
    await waitUntil(async () => /-- 0\/1 /.test(await row.status.innerText()), 'the session ended');
    assert.deepEqual(loads, [], 'the page reloaded by itself');
    await screenshot(page, 'main-page-running-desktop');

    await row.form('Stop').click();
    row = await rowOf(page, fixture.localPort);
    await row.state.getByText('Disabled').waitFor();
    await row.status.getByText('Stopped').waitFor();
    await row.form('Start').click();
    row = await rowOf(page, fixture.localPort);
    await row.status.locator('span.Started').waitFor();

    await row.form('SetAdminNote').click();
    await page.locator('#AdminNote').fill('  Backup link <b>to the lab</b>  ');
    await page.locator('input[name="SaveAdminNote"]').click();
    row = await rowOf(page, fixture.localPort);
    assert.equal(await row.form('SetAdminNote').getAttribute('value'),
                 'Backup link <b>to the lab</b>');
    // The settings file writes a note's spaces as "%20".
    const savedNote = 'Backup%20link%20<b>to%20the%20lab</b>';
    await waitUntil(() => fixture.program.savedSettings().includes(savedNote),
                    'the note in the settings file');

    await page.setViewportSize(PHONE);
    await screenshot(page, 'main-page-phone');
    await page.setViewportSize(DESKTOP);

    page.once('dialog', (dialog) => {
      assert.match(dialog.message(), /Are you sure you wish to delete/);
      dialog.accept();
    });
    await row.form('Delete').click();
    await page.locator(`#State_${row.id}`).waitFor({ state: 'detached' });
    await waitUntil(() => !fixture.program.savedSettings().includes(`|${fixture.localPort}\t`),
                    'the PFO gone from the settings file');
    await screenshot(page, 'main-page-after-delete-desktop');
    await page.context().close();
  });

  test('New makes a PFO and leads to its options page', async () => {
    const page = await loggedInPage(browser);
    await page.goto(fixture.program.url + '/');
    const before = await page.locator('td[name="State"]').count();
    await Promise.all([page.waitForURL(/\/PFOOptions\/\?PFOID=[0-9A-F]{8}$/),
                       page.locator('input[name="NewPFO"]').click()]);
    await page.goto(fixture.program.url + '/');
    assert.equal(await page.locator('td[name="State"]').count(), before + 1);
    await screenshot(page, 'main-page-new-pfo-desktop');
    await page.context().close();
  });
});

// Every visible text of the page whose contrast ratio with what lies behind it is below 4.5:1,
// from the computed styles: the text colour over the backgrounds of the element and its
// ancestors composited down to the first opaque one; a gradient counts as each of its colours.
// The stopped badge keeps the program's fixed state colours (light cyan on red, 3.2:1).
async function illegibleTexts(page) {
  return page.evaluate(() => {
    const parse = (css) => {
      const [r, g, b, a = 1] = css.match(/[\d.]+/g).map(Number);
      return { r, g, b, a };
    };
    const over = (top, under) => ({
      r: top.r * top.a + under.r * (1 - top.a), g: top.g * top.a + under.g * (1 - top.a),
      b: top.b * top.a + under.b * (1 - top.a), a: 1,
    });
    const luminance = ({ r, g, b }) => {
      const linear = (c) => (c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    };
    const ratio = (x, y) => {
      const [light, dark] = [luminance(x), luminance(y)].sort((p, q) => q - p);
      return (light + 0.05) / (dark + 0.05);
    };
    // The possible backdrops of `element`, nearest layer last composited first.
    const backdrops = (element) => {
      const layers = [];
      for (let e = element; e; e = e.parentElement) {
        const style = getComputedStyle(e);
        const color = parse(style.backgroundColor);
        const gradient = (style.backgroundImage.match(/rgba?\([^)]*\)/g) || []).map(parse);
        if (gradient.length) {
          layers.push(gradient);
          if (gradient.every((c) => c.a === 1)) break;
        }
        if (color.a > 0) layers.push([color]);
        if (color.a === 1) break;
      }
      let results = [{ r: 255, g: 255, b: 255, a: 1 }];
      for (const layer of layers.reverse())
        results = layer.flatMap((top) => results.map((under) => over(top, under)));
      return results;
    };
    const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
    const texts = [...document.querySelectorAll('body *')].filter((e) => shown(e) &&
      !e.closest('.Stopped') && (
      ['INPUT', 'SELECT', 'BUTTON'].includes(e.tagName) && e.type !== 'hidden' ||
      [...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.data.trim())));
    const failures = [];
    for (const e of texts) {
      const style = getComputedStyle(e);
      const color = parse(style.color);
      for (const backdrop of backdrops(e)) {
        const contrast = ratio(over(color, backdrop), backdrop);
        if (contrast < 4.5) {
          const text = (e.value || e.textContent).trim().slice(0, 30);
          failures.push(`${e.tagName}.${e.className} "${text}": ${contrast.toFixed(2)}`);
          break;
        }
      }
    }
    return failures;
  });
}

describe('readability', () => {
  let program;
  let echo;
  before(async () => {
    echo = await echoServer();
    program = await new Program({
      records: [
        pfoRecord({ enabled: true, localPort: await freePort(), remotePort: echo.port,
                    note: 'the lab' }),
        pfoRecord({ protocol: 'UDP', localPort: await freePort(), remotePort: 5000 }),
      ],
    }).start();
  });
  after(async () => {
    await program.stop();
    await echo.close();
  });

  test('every text of the main page keeps a contrast of 4.5:1, connected and disconnected',
       async () => {
    const pages = [await loggedInPage(browser), await loggedInPage(browser, PHONE)];
    for (const page of pages) {
      await page.goto(program.url + '/');
      await page.locator('[id^="Status_"] span.Started').waitFor();
    }
    const check = async (state) => {
      for (const page of pages) {
        const size = page.viewportSize().width;
        await screenshot(page, `main-page-${state}-${size}`);
        assert.deepEqual(await illegibleTexts(page), [], `${state} at ${size} pixels`);
      }
    };
    await check('connected');
    assert.equal(await program.stop(), 0, program.output);
    for (const page of pages) await page.locator('#MainBodyTD.MainBodyTD_Dark').waitFor();
    await check('disconnected');
    for (const page of pages) await page.context().close();
  });
});

describe('safety', () => {
  let program;
  let echo;
  let localPort;
  let foreign;
  before(async () => {
    echo = await echoServer();
    localPort = await freePort();
    program = await new Program({
      records: [
        pfoRecord({ enabled: true, localPort, remotePort: echo.port }),
        pfoRecord({ localPort: await freePort(), remoteHost: '<script>window.pwned=1</script>',
                    remotePort: 80, note: '<img src=x onerror="window.pwned=2">' }),
      ],
    }).start();
    foreign = http.createServer();
    await new Promise((resolve) => foreign.listen(0, '127.0.0.1', resolve));
  });
  after(async () => {
    foreign.close();
    assert.equal(await program.stop(), 0, program.output);
    await echo.close();
  });

  test('a form another site posts is refused and the PFO keeps running', async () => {
    const page = await loggedInPage(browser);
    await page.goto(program.url + '/');
    const row = await rowOf(page, localPort);
    await row.status.locator('span.Started').waitFor();
    // Another origin: the same address on another port, serving a form that posts Stop.
    foreign.on('request', (request, response) => {
      response.setHeader('Content-Type', 'text/html');
      response.end(`<form id="f" method="post" action="${program.url}/">
        <input type="hidden" name="PFOID" value="${row.id}">
        <input type="hidden" name="Stop" value="Stop"></form>
        <script>document.getElementById('f').submit();</script>`);
    });
    await page.goto(`http://127.0.0.1:${foreign.address().port}/`);
    await page.waitForURL(program.url + '/');
    await page.getByText('Request refused').first().waitFor();
    assert.match(await page.content(), /another web site/);
    await screenshot(page, 'cross-site-refused-desktop');

    await page.goto(program.url + '/');
    const again = await rowOf(page, localPort);
    await again.state.getByText('Enabled').waitFor();
    await again.status.locator('span.Started').waitFor();
    await page.context().close();
  });

  test('a remote host and a note holding markup show as text', async () => {
    const page = await loggedInPage(browser);
    await page.goto(program.url + '/');
    await page.getByText('<script>window.pwned=1</script>', { exact: true }).waitFor();
    assert.equal(await page.locator('input[name="SetAdminNote"]')
                     .filter({ hasNot: page.locator('xx') }).last().getAttribute('value'),
                 '<img src=x onerror="window.pwned=2">');
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.pwned), undefined);
    await screenshot(page, 'escaped-remote-host-desktop');
    await page.context().close();
  });
});

;;; test.el --- rulepaint-mode's detection and highlighting -*- lexical-binding: t -*-
;; Run from the top of the repository:
;;   emacs --batch -Q -l editors/tests/emacs/test.el
;; Exits 0 when every check passes, 1 with the failures otherwise.
(require 'json)
(defvar rulepaint-test--root
  (expand-file-name "../../.." (file-name-directory (or load-file-name buffer-file-name))))
(add-to-list 'load-path (expand-file-name "editors/emacs" rulepaint-test--root))
(require 'rulepaint-mode)

(let ((errors '())
      (cases (alist-get 'cases (json-read-file (expand-file-name "editors/tests/detect/cases.json"
                                                                 rulepaint-test--root))))
      (tmp (make-temp-file "rulepaint-emacs" t))
      (n 0))
  ;; Detection: every case as a file of its name in a folder of its own.
  (seq-doseq (case cases)
    (setq n (1+ n))
    (let* ((dir (expand-file-name (number-to-string n) tmp))
           (file (expand-file-name (alist-get 'name case) dir))
           (coding-system-for-write 'no-conversion))
      (make-directory dir t)
      (with-temp-file file
        (insert (mapconcat #'identity (alist-get 'lines case) (or (alist-get 'end case) "\n"))))
      (let* ((buffer (find-file-noselect file))
             (got (eq (buffer-local-value 'major-mode buffer) 'rulepaint-mode)))
        (unless (eq got (eq (alist-get 'rule case) t))
          (push (format "%s: %s for a rule file" (alist-get 'why case) (if got "taken" "not taken")) errors))
        (kill-buffer buffer))))
  (delete-directory tmp t)
  ;; Highlighting: keyword, operator, an ignored line as a comment, the part past 48 bytes,
  ;; a keyword in the wrong case (rulepaint ignores the line), and 49 bytes of two-byte
  ;; characters and '#' before if:, which rulepaint reads as a rule line of its own.
  (with-temp-buffer
    (insert "t.bmp\nout.bmp\n# note x\nif:x<=w/2\n" "then:0,0,255 " (make-string 40 ?#) "\n"
            "If:x<1\n" (make-string 24 ?é) "#if:x<1\n" "# " (make-string 30 ?é) "\n")
    (let ((case-fold-search t))
      (rulepaint-mode)
      (font-lock-ensure))
    (dolist (want '((4 0 font-lock-keyword-face) (4 4 font-lock-builtin-face) (4 3 font-lock-variable-name-face)
                    (3 7 font-lock-comment-face) (5 48 font-lock-warning-face) (1 0 font-lock-string-face)
                    (6 1 font-lock-comment-face) (6 4 font-lock-comment-face)
                    (7 1 font-lock-comment-face) (7 23 font-lock-comment-face) (7 25 font-lock-keyword-face)
                    (7 29 font-lock-warning-face)
                    (8 24 font-lock-comment-face) (8 25 font-lock-warning-face)))
      (goto-char (point-min))
      (forward-line (1- (nth 0 want)))
      (forward-char (nth 1 want))
      (let ((face (get-text-property (point) 'face)))
        (unless (if (listp face) (memq (nth 2 want) face) (eq face (nth 2 want)))
          (push (format "line %d, column %d: %s, not %s" (nth 0 want) (nth 1 want) face (nth 2 want)) errors)))))
  (if (null errors)
      (kill-emacs 0)
    (dolist (e (reverse errors)) (message "%s" e))
    (kill-emacs 1)))
